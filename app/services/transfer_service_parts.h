#pragma once

#include "app/models/media_item.h"
#include "app/services/path_join.h"

#include <QString>

namespace tarvane::app {

// What the source files of TransferService share: the service is split by job into its run order
// (transfer_service.cpp), copying and placing (transfer_service_copy.cpp), the deletion policy
// (transfer_service_deletion.cpp) and recording rows in order (transfer_service_rows.cpp).

// Where a destination's staging files, and its lock, live.
[[nodiscard]] inline QString stagingFolderOf(const QString &destination)
{
    return joinPath(destination, QStringLiteral(".tarvane_staging"));
}

// A size the device vouches for: one it reported, and not a stand-in for "unknown" or "too large"
// (4,294,967,295 is the 32-bit "too large" that PTP devices report for objects of 4 GiB and more).
[[nodiscard]] inline bool sizeVouched(qint64 size)
{
    constexpr qint64 kSizeTooLarge = 4294967295;
    return size > 0 && size != kSizeTooLarge;
}

[[nodiscard]] inline bool sizeVouched(const MediaItem &item)
{
    return sizeVouched(item.size());
}

} // namespace tarvane::app
