#pragma once

#include "app/services/capture_date/picture_metadata.h"

namespace tarvane::app {

class ByteSource;

// The EXIF and XMP blocks of a JPEG file: its APP1 segments named "Exif" and Adobe's XMP namespace, found by
// walking the segments up to the start of the image data.
[[nodiscard]] PictureMetadata jpegMetadata(const ByteSource &source);

} // namespace tarvane::app
