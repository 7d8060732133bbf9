// Feeds arbitrary bytes to every hand-written reader of capture dates (the movie atoms, the JPEG segments, the
// PNG chunks, the HEIF Exif item's header, the XMP packet and the date texts) and to the EXIF reader through
// libexif. Any crash, out-of-bounds read or runaway allocation is a finding; so is a date outside 1900-2100.
#include "app/services/capture_date/byte_source.h"
#include "app/services/capture_date/capture_date.h"
#include "app/services/capture_date/exif_capture_date.h"
#include "app/services/capture_date/jpeg_metadata.h"
#include "app/services/capture_date/media_container.h"
#include "app/services/capture_date/png_metadata.h"
#include "app/services/capture_date/quicktime_capture_date.h"
#include "app/services/capture_date/written_time.h"
#include "app/services/capture_date/xmp_capture_date.h"
#include "app/services/exif_block.h"

#include <cstdlib>
#include <optional>

using namespace tarvane::app;

namespace {

void checkPlausible(const std::optional<QDateTime> &local)
{
    if (local && (!local->isValid() || !isPlausibleCaptureYear(local->date().year())))
        std::abort();
}

void checkPlausible(const std::optional<CaptureDate> &date)
{
    if (date)
        checkPlausible(std::optional<QDateTime>(date->local));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const MemoryByteSource source(bytes);

    (void)containerOf(bytes.first(qMin<qsizetype>(bytes.size(), kContainerHeadSize)));
    checkPlausible(quickTimeCaptureDate(source));
    checkPlausible(pictureCaptureDate(jpegMetadata(source)));
    checkPlausible(pictureCaptureDate(pngMetadata(source)));
    checkPlausible(captureDateInExif(exifTiffFromHeifItem(bytes.toByteArray())));
    checkPlausible(captureDateInExif(bytes));
    if (const std::optional<WrittenTime> xmp = captureDateInXmp(bytes))
        checkPlausible(std::optional<QDateTime>(xmp->local));
    checkPlausible(exifDateTime(bytes));
    (void)exifOffset(bytes);
    if (const std::optional<WrittenTime> iso = isoDateTime(bytes))
        checkPlausible(std::optional<QDateTime>(iso->local));
    return 0;
}
