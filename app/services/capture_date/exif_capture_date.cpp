#include "app/services/capture_date/exif_capture_date.h"
#include "app/services/capture_date/written_time.h"

#include <libexif/exif-data.h>

#include <memory>

namespace tarvane::app {

namespace {

using ExifDataPointer = std::unique_ptr<ExifData, decltype(&exif_data_unref)>;

// An ASCII entry's bytes as stored; libexif does not promise they end in a NUL.
QByteArrayView textOf(ExifData *data, ExifTag tag)
{
    const ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], tag);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(entry->data), qsizetype(entry->size));
}

std::optional<CaptureDate> dated(ExifData *data, ExifTag dateTag, ExifTag offsetTag, CaptureDate::Source source)
{
    const std::optional<QDateTime> local = exifDateTime(textOf(data, dateTag));
    if (!local)
        return std::nullopt;
    return CaptureDate{*local, exifOffset(textOf(data, offsetTag)), source};
}

} // namespace

std::optional<CaptureDate> captureDateInExif(QByteArrayView tiff)
{
    if (tiff.size() < 8)
        return std::nullopt;
    // libexif takes a block with the name a JPEG segment gives it; bare TIFF data it does not recognise.
    QByteArray named("Exif\0\0", 6);
    named.append(tiff.first(qMin<qsizetype>(tiff.size(), 0xfffe)));

    const ExifDataPointer data(exif_data_new(), &exif_data_unref);
    if (!data)
        return std::nullopt;
    // Read the entries as written: following the standard would make libexif add the entries it deems
    // mandatory, filled in with its own values.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char *>(named.constData()),
                        static_cast<unsigned int>(named.size()));

    if (auto original = dated(data.get(), EXIF_TAG_DATE_TIME_ORIGINAL, ExifTag(EXIF_TAG_OFFSET_TIME_ORIGINAL),
                              CaptureDate::Source::exifOriginal))
        return original;
    return dated(data.get(), EXIF_TAG_DATE_TIME_DIGITIZED, ExifTag(EXIF_TAG_OFFSET_TIME_DIGITIZED),
                 CaptureDate::Source::exifDigitized);
}

} // namespace tarvane::app
