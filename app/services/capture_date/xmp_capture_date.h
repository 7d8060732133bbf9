#pragma once

#include "app/services/capture_date/written_time.h"

#include <QByteArrayView>

#include <optional>

namespace tarvane::app {

// The capture date an XMP packet keeps: photoshop:DateCreated, else xmp:CreateDate, written either as an
// attribute of an rdf:Description or as an element. Properties are matched by namespace, whatever the prefix.
// Nothing when neither holds a plausible date or the packet stops being XML before one is found.
[[nodiscard]] std::optional<WrittenTime> captureDateInXmp(QByteArrayView packet);

} // namespace tarvane::app
