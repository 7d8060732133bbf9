#pragma once

#include "app/services/decoded_photo.h"

#include <QByteArray>

namespace tarvane::app {

// The whole JPG file of a decoded photo: baseline, optimised Huffman tables, the EXIF block first after the start
// marker (so every reader finds it) and the ICC profile. Blocking: call it on a worker thread.
// Throws ConversionError when the encoder fails.
[[nodiscard]] QByteArray encodeJpeg(const DecodedPhoto &photo, int quality);

} // namespace tarvane::app
