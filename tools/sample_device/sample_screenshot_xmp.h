#pragma once

#include <QByteArray>
#include <QDateTime>

// Phones keep a screenshot's date as XMP inside the PNG, without any EXIF.
namespace tarvane::sample {

// The XMP packet of a screenshot taken at `taken` (photoshop:DateCreated with the offset from UTC).
[[nodiscard]] QByteArray screenshotXmp(const QDateTime &taken);

// The PNG with the packet in an iTXt chunk "XML:com.adobe.xmp" right after its header chunk.
[[nodiscard]] QByteArray pngWithXmp(const QByteArray &png, const QByteArray &xmp);

} // namespace tarvane::sample
