#pragma once

#include <QByteArray>

namespace tarvane::app {

// The TIFF structure inside a HEIF "Exif" item (a 4-byte offset to the TIFF header, then the data), with its
// orientation set to 1 because the pixels it goes with are already turned upright. Empty when the item holds no
// readable TIFF header. Every other byte is kept as it was: maker data and offsets stay valid.
[[nodiscard]] QByteArray uprightExifFromHeifItem(const QByteArray &item);

// The TIFF structure inside a HEIF "Exif" item as it is; empty when the item holds no readable TIFF header.
[[nodiscard]] QByteArray exifTiffFromHeifItem(const QByteArray &item);

} // namespace tarvane::app
