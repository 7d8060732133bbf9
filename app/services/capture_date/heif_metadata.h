#pragma once

#include "app/services/capture_date/picture_metadata.h"

namespace tarvane::app {

class ByteSource;

// The EXIF and XMP blocks of a HEIC/HEIF file's primary picture, through libheif: its metadata item of type
// "Exif" and its "mime" item of type application/rdf+xml. Empty when libheif cannot read the file.
[[nodiscard]] PictureMetadata heifMetadata(const ByteSource &source);

} // namespace tarvane::app
