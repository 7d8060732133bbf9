#pragma once

#include "app/models/media_item.h"

#include <QtGlobal>

namespace tarvane::app {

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
