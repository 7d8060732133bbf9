#include "app/services/capture_date/png_metadata.h"

#include "app/services/capture_date/big_endian.h"
#include "app/services/capture_date/byte_source.h"

namespace tarvane::app {

namespace {

constexpr QByteArrayView kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr QByteArrayView kXmpKeyword("XML:com.adobe.xmp\0", 18);
// Each chunk costs one small read; a picture of many image data chunks is still walked to its end.
constexpr int kMostChunks = 100000;
// Length, type, then the data and a CRC.
constexpr qint64 kChunkHeader = 8;
constexpr qint64 kChunkCrc = 4;

// iTXt: keyword NUL, compression flag, compression method, language tag NUL, translated keyword NUL, text.
QByteArray uncompressedXmp(const QByteArray &data)
{
    if (!data.startsWith(kXmpKeyword) || data.size() < kXmpKeyword.size() + 2 || data[kXmpKeyword.size()] != 0)
        return {};
    const qsizetype language = kXmpKeyword.size() + 2;
    const qsizetype languageEnd = data.indexOf('\0', language);
    if (languageEnd < 0)
        return {};
    const qsizetype translatedEnd = data.indexOf('\0', languageEnd + 1);
    if (translatedEnd < 0)
        return {};
    return data.sliced(translatedEnd + 1);
}

// Some writers put the JPEG segment's name before the TIFF structure.
QByteArray exifTiff(const QByteArray &data)
{
    const QByteArrayView jpegName("Exif\0\0", 6);
    return data.startsWith(jpegName) ? data.sliced(jpegName.size()) : data;
}

} // namespace

PictureMetadata pngMetadata(const ByteSource &source)
{
    PictureMetadata found;
    if (source.read(0, kSignature.size()) != kSignature)
        return found;

    qint64 at = kSignature.size();
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        const QByteArray header = source.read(at, kChunkHeader);
        const std::optional<quint32> length = bigEndianAt<quint32>(header, 0);
        if (!length || header.size() < kChunkHeader)
            break;
        const QByteArrayView type = QByteArrayView(header).sliced(4, 4);
        if (type == "IEND")
            break;
        if (type == "eXIf" && found.exif.isEmpty() && *length <= kLargestExifBlock)
            found.exif = exifTiff(source.read(at + kChunkHeader, *length));
        else if (type == "iTXt" && found.xmp.isEmpty() && *length <= kLargestXmpPacket)
            found.xmp = uncompressedXmp(source.read(at + kChunkHeader, *length));
        at += kChunkHeader + qint64(*length) + kChunkCrc;
    }
    return found;
}

} // namespace tarvane::app
