#pragma once

#include "app/services/capture_date/picture_metadata.h"

namespace tarvane::app {

class ByteSource;

// The EXIF and XMP blocks of a PNG file: its eXIf chunk, and the uncompressed iTXt chunk with the keyword
// "XML:com.adobe.xmp" (a compressed one is not read). Chunks are walked by their lengths, without reading the
// ones skipped, up to IEND.
[[nodiscard]] PictureMetadata pngMetadata(const ByteSource &source);

} // namespace tarvane::app
