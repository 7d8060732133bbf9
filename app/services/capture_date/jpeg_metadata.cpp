#include "app/services/capture_date/jpeg_metadata.h"

#include "app/services/capture_date/big_endian.h"
#include "app/services/capture_date/byte_source.h"

namespace tarvane::app {

namespace {

constexpr quint8 kStartOfImage = 0xd8;
constexpr quint8 kStartOfScan = 0xda;
constexpr quint8 kEndOfImage = 0xd9;
constexpr quint8 kApp1 = 0xe1;
// Metadata sits in the first few segments; a file with more before its image data is not walked further.
constexpr int kMostSegments = 512;

constexpr QByteArrayView kExifName("Exif\0\0", 6);
constexpr QByteArrayView kXmpName("http://ns.adobe.com/xap/1.0/\0", 29);

// Markers that stand alone, without a length: the restart markers and TEM.
bool standsAlone(quint8 marker)
{
    return (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01;
}

} // namespace

PictureMetadata jpegMetadata(const ByteSource &source)
{
    PictureMetadata found;
    const QByteArray start = source.read(0, 2);
    if (start.size() < 2 || quint8(start[0]) != 0xff || quint8(start[1]) != kStartOfImage)
        return found;

    qint64 at = 2;
    for (int segment = 0; segment < kMostSegments; ++segment) {
        const QByteArray header = source.read(at, 4);
        if (header.size() < 2 || quint8(header[0]) != 0xff)
            break;
        const quint8 marker = quint8(header[1]);
        if (marker == 0xff) { // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage)
            break;
        if (standsAlone(marker)) {
            at += 2;
            continue;
        }
        // The length counts itself, so it is at least 2; the segment holds at most 65,533 bytes.
        const std::optional<quint16> length = bigEndianAt<quint16>(header, 2);
        if (!length || *length < 2)
            break;
        if (marker == kApp1) {
            const QByteArray payload = source.read(at + 4, *length - 2);
            if (found.exif.isEmpty() && payload.startsWith(kExifName))
                found.exif = payload.sliced(kExifName.size());
            else if (found.xmp.isEmpty() && payload.startsWith(kXmpName))
                found.xmp = payload.sliced(kXmpName.size());
        }
        at += 2 + qint64(*length);
    }
    return found;
}

} // namespace tarvane::app
