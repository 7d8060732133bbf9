#pragma once

#include "app/services/capture_date/capture_date.h"

#include <QByteArray>

#include <optional>

namespace tarvane::app {

// The metadata blocks a picture file carries, as found by the reader of its format; either may be empty.
struct PictureMetadata
{
    QByteArray exif; // the TIFF structure, from its byte order mark on
    QByteArray xmp;  // the XMP packet's text
};

// Metadata blocks larger than these are not read: real ones are a few KiB.
inline constexpr qint64 kLargestExifBlock = 1 << 20;
inline constexpr qint64 kLargestXmpPacket = 4 << 20;

// The EXIF block's date when it has one, else the XMP packet's.
[[nodiscard]] std::optional<CaptureDate> pictureCaptureDate(const PictureMetadata &metadata);

} // namespace tarvane::app
