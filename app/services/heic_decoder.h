#pragma once

#include "app/services/decoded_photo.h"

#include <QByteArray>

namespace tarvane::app {

// Decodes the primary picture of a HEIC file's bytes (tiled grids included) with its rotation and mirroring
// applied, as 8-bit RGB tagged with its ICC profile; a picture described only by numbers is turned into sRGB.
// Blocking and CPU-heavy: call it on a worker thread. Throws ConversionError saying why a file cannot be decoded;
// a picture that claims more than 200 megapixels is refused before decoding ("the picture is too large to
// convert (W × H pixels)").
[[nodiscard]] DecodedPhoto decodeHeic(const QByteArray &heicBytes);

} // namespace tarvane::app
