#pragma once

#include "app/services/capture_date/capture_date.h"

#include <QByteArrayView>

#include <optional>

namespace tarvane::app {

// The capture date in an EXIF block, the TIFF structure that starts with its byte order ("II" or "MM"):
// DateTimeOriginal with OffsetTimeOriginal, else DateTimeDigitized with OffsetTimeDigitized. Read with libexif,
// which looks at the block's first 64 KiB only (the most a JPEG segment can hold).
[[nodiscard]] std::optional<CaptureDate> captureDateInExif(QByteArrayView tiff);

} // namespace tarvane::app
