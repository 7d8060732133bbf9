/*
 * Builds an EXIF block in memory with libexif and places such a block inside a JPEG. exifBlock
 * fills one ExifData, sending texts through addText and coordinates through addCoordinate, which
 * both allocate by way of addEntry, and serialises the result at the end. jpegWithExif works on
 * finished bytes alone and hands back its input when the block cannot go in.
 */
#include "tools/sample_device/sample_exif.h"

#include <libexif/exif-data.h>

#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tarvane::sample {

namespace {

// The block's declared byte order and the exif_set_* calls must agree, so both take this constant;
// with two different orders readers would see swapped numbers.
constexpr ExifByteOrder kOrder = EXIF_BYTE_ORDER_MOTOROLA;

// A zeroed entry of the given shape, added to the folder; the block keeps it.
ExifEntry *addEntry(ExifData *data, ExifIfd ifd, ExifTag tag, ExifFormat format, unsigned long components)
{
    ExifEntry *entry = exif_entry_new();
    const unsigned int size = exif_format_get_size(format) * components;
    // The entry releases its data with libexif's default allocator, which uses free, hence calloc.
    entry->data = static_cast<unsigned char *>(calloc(size, 1));
    entry->size = size;
    entry->tag = tag;
    entry->format = format;
    entry->components = components;
    // The folder takes its own reference, so after ours is dropped the returned pointer stays
    // valid as long as `data` holds the entry.
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_unref(entry);
    return entry;
}

void addText(ExifData *data, ExifIfd ifd, ExifTag tag, const std::string &text)
{
    // The terminating null is part of an EXIF text and counts as a component: "Apple" takes 6.
    ExifEntry *entry = addEntry(data, ifd, tag, EXIF_FORMAT_ASCII, text.size() + 1);
    std::memcpy(entry->data, text.c_str(), text.size() + 1);
}

// Degrees as the three rationals degrees, minutes, seconds (the seconds to 1/100).
void addCoordinate(ExifData *data, ExifTag refTag, ExifTag tag, double degrees, const char *positive, const char *negative)
{
    addText(data, EXIF_IFD_GPS, refTag, degrees >= 0 ? positive : negative);
    ExifEntry *entry = addEntry(data, EXIF_IFD_GPS, tag, EXIF_FORMAT_RATIONAL, 3);
    // The sign is carried by the reference letter alone. 40.7128 gives 40 degrees, 42 minutes
    // (0.7128 * 60 = 42.768) and 4608 hundredths, that is 46.08 seconds.
    double rest = std::fabs(degrees);
    const auto whole = static_cast<ExifLong>(rest);
    rest = (rest - whole) * 60;
    const auto minutes = static_cast<ExifLong>(rest);
    const auto hundredths = static_cast<ExifLong>(std::lround((rest - minutes) * 60 * 100));
    exif_set_rational(entry->data, kOrder, {whole, 1});
    exif_set_rational(entry->data + 8, kOrder, {minutes, 1});
    exif_set_rational(entry->data + 16, kOrder, {hundredths, 100});
}

// "+02:00", "-04:00": the form of OffsetTimeOriginal.
std::string offsetText(int offsetSeconds)
{
    // -14400 seconds are 240 minutes, giving "-04:00". The sign comes from the seconds, so half an
    // hour west still reads "-00:30".
    const int minutes = std::abs(offsetSeconds) / 60;
    char text[8];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
    return text;
}

} // namespace

QByteArray exifBlock(const ExifFields &fields)
{
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(exif_data_new(), &exif_data_unref);
    exif_data_set_byte_order(data.get(), kOrder);
    addText(data.get(), EXIF_IFD_0, EXIF_TAG_MAKE, "Apple");
    addText(data.get(), EXIF_IFD_0, EXIF_TAG_MODEL, "iPhone 14");
    exif_set_short(addEntry(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, 1)->data, kOrder,
                   ExifShort(fields.orientation));
    if (fields.taken) {
        const std::string wallClock = fields.taken->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
        addText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, wallClock);
        addText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED, wallClock);
        // A date in UTC or local time has another time spec and gets no offset tags.
        if (fields.taken->timeSpec() == Qt::OffsetFromUTC) {
            const std::string offset = offsetText(fields.taken->offsetFromUtc());
            addText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_ORIGINAL, offset);
            addText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_DIGITIZED, offset);
        }
    }
    if (fields.position) {
        ExifEntry *version = addEntry(data.get(), EXIF_IFD_GPS, ExifTag(EXIF_TAG_GPS_VERSION_ID), EXIF_FORMAT_BYTE, 4);
        version->data[0] = 2;
        version->data[1] = 2;
        addCoordinate(data.get(), ExifTag(EXIF_TAG_GPS_LATITUDE_REF), ExifTag(EXIF_TAG_GPS_LATITUDE),
                      fields.position->latitude, "N", "S");
        addCoordinate(data.get(), ExifTag(EXIF_TAG_GPS_LONGITUDE_REF), ExifTag(EXIF_TAG_GPS_LONGITUDE),
                      fields.position->longitude, "E", "W");
    }
    unsigned char *saved = nullptr;
    unsigned int size = 0;
    // libexif allocates `saved`; the QByteArray copies it before it is freed.
    exif_data_save_data(data.get(), &saved, &size);
    QByteArray bytes(reinterpret_cast<const char *>(saved), qsizetype(size));
    free(saved);
    return bytes;
}

QByteArray jpegWithExif(const QByteArray &jpeg, const QByteArray &exif)
{
    // A segment's length counts its own two bytes and must fit in them.
    if (!jpeg.startsWith("\xFF\xD8") || exif.isEmpty() || exif.size() + 2 > 0xFFFF)
        return jpeg;
    QByteArray length(2, '\0');
    // A block of 100 bytes gets the length 102; the largest that fits has 65533 bytes.
    qToBigEndian(quint16(exif.size() + 2), length.data());
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + length + exif + jpeg.mid(2);
}

} // namespace tarvane::sample
