#include "app/services/capture_date/capture_date.h"

#include "app/services/capture_date/byte_source.h"
#include "app/services/capture_date/heif_metadata.h"
#include "app/services/capture_date/jpeg_metadata.h"
#include "app/services/capture_date/media_container.h"
#include "app/services/capture_date/png_metadata.h"
#include "app/services/capture_date/quicktime_capture_date.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace tarvane::app {

namespace {

// libexif reads no further into an EXIF block than a JPEG segment can hold; a TIFF or DNG file is one such block
// from its first byte, its dates in the first folders near the start.
constexpr qint64 kTiffExifPart = 0xfffe;

} // namespace

std::optional<CaptureDate> readCaptureDate(const ByteSource &source)
{
    switch (containerOf(source.read(0, kContainerHeadSize))) {
    case MediaContainer::jpeg:
        return pictureCaptureDate(jpegMetadata(source));
    case MediaContainer::png:
        return pictureCaptureDate(pngMetadata(source));
    case MediaContainer::tiff:
        return pictureCaptureDate({source.read(0, kTiffExifPart), {}});
    case MediaContainer::heif:
        return pictureCaptureDate(heifMetadata(source));
    case MediaContainer::quickTime:
        return quickTimeCaptureDate(source);
    case MediaContainer::unknown:
        break;
    }
    return std::nullopt;
}

std::optional<CaptureDate> readCaptureDate(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    const FileByteSource source(fd);
    std::optional<CaptureDate> date = readCaptureDate(source);
    ::close(fd);
    return date;
}

QDate folderDate(const CaptureDate &date, std::optional<int> stillOffsetSeconds)
{
    if (date.source != CaptureDate::Source::quickTimeMovieHeader)
        return date.local.date();
    if (stillOffsetSeconds)
        return date.local.addSecs(*stillOffsetSeconds).date();
    return date.local.toLocalTime().date();
}

} // namespace tarvane::app
