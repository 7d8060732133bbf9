/*
 * Chooses a picture's capture date from the blocks its format reader found, parsing XMP only when
 * EXIF yields no date.
 */
#include "app/services/capture_date/picture_metadata.h"

#include "app/services/capture_date/exif_capture_date.h"
#include "app/services/capture_date/xmp_capture_date.h"

namespace tarvane::app {

std::optional<CaptureDate> pictureCaptureDate(const PictureMetadata &metadata)
{
    // An empty EXIF block needs no check: captureDateInExif returns nothing below 8 bytes.
    if (std::optional<CaptureDate> fromExif = captureDateInExif(metadata.exif))
        return fromExif;
    if (metadata.xmp.isEmpty())
        return std::nullopt;
    const std::optional<WrittenTime> fromXmp = captureDateInXmp(metadata.xmp);
    if (!fromXmp)
        return std::nullopt;
    return CaptureDate{fromXmp->local, fromXmp->offsetSeconds, CaptureDate::Source::xmp};
}

} // namespace tarvane::app
