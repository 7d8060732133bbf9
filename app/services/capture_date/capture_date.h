#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvane::app {

class ByteSource;

// When a photo or video was taken, as the file itself says. Phones' object dates are often modification dates
// and a movie's own header keeps UTC, so the dated folders go by this instead.
struct CaptureDate
{
    enum class Source {
        exifOriginal,         // EXIF DateTimeOriginal (with OffsetTimeOriginal)
        exifDigitized,        // EXIF DateTimeDigitized (with OffsetTimeDigitized)
        xmp,                  // XMP photoshop:DateCreated, else xmp:CreateDate
        quickTimeKeys,        // the QuickTime key com.apple.quicktime.creationdate
        quickTimeMovieHeader, // the movie header (mvhd): a UTC instant only
    };

    // The wall-clock date and time as written, in spec UTC so that no zone of this computer shifts it. For the
    // movie header it is the UTC instant itself (and offsetSeconds is 0).
    QDateTime local;
    // How far that wall clock was ahead of UTC, when the file says.
    std::optional<int> offsetSeconds;
    Source source = Source::exifOriginal;

    bool operator==(const CaptureDate &) const = default;
};

// The capture date of a JPEG, HEIC/HEIF, PNG, TIFF/DNG, MOV, MP4 or M4V file, told apart by its first bytes (not
// its name). Pictures: EXIF DateTimeOriginal, else DateTimeDigitized, else XMP; movies: Apple's creation date
// key, else the movie header. Nothing for any other file, or when no field holds a plausible date (years
// 1900-2100). Reads a bounded part of the file (the movie's index up to 16 MiB, metadata blocks up to a few MiB),
// whatever its length fields claim; blocks, so call it off the GUI thread.
[[nodiscard]] std::optional<CaptureDate> readCaptureDate(const ByteSource &source);
// The same for a file opened here (read-only, not following a final link); nothing when it cannot be opened.
[[nodiscard]] std::optional<CaptureDate> readCaptureDate(const QString &path);

// The date of the folder a file taken then belongs in: the date of the wall clock as written (a photo taken at
// 23:30 on 3 October at -04:00 belongs to 3 October on any computer). A movie that keeps only its header's UTC
// instant is shown at stillOffsetSeconds (the offset of a still taken with it, when the caller has one), else in
// this computer's time zone.
[[nodiscard]] QDate folderDate(const CaptureDate &date, std::optional<int> stillOffsetSeconds = std::nullopt);

} // namespace tarvane::app
