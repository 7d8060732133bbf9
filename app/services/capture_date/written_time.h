#pragma once

#include <QByteArrayView>
#include <QDateTime>

#include <optional>

namespace tarvane::app {

// A date and time as a file writes it: the wall clock where it was taken, and that clock's offset from UTC when
// the file says. The fields are kept in a QDateTime of spec UTC so that no time zone rule of this computer can
// shift them or find them inside a daylight-saving gap; the offset says where they really were.
struct WrittenTime
{
    QDateTime local;
    std::optional<int> offsetSeconds;

    bool operator==(const WrittenTime &) const = default;
};

// Years outside this range are a camera's unset clock or a broken field, not a capture date.
[[nodiscard]] bool isPlausibleCaptureYear(int year);

// EXIF's "YYYY:MM:DD HH:MM:SS" (NUL or space padded). Nothing for an unset field ("0000:00:00 00:00:00",
// blanks), a malformed one or an implausible year.
[[nodiscard]] std::optional<QDateTime> exifDateTime(QByteArrayView text);

// EXIF's offset fields ("+09:00", "-04:00"); nothing for a blank ("   :  ") or malformed one.
[[nodiscard]] std::optional<int> exifOffset(QByteArrayView text);

// ISO 8601 as XMP and QuickTime write it: "YYYY-MM-DD", or with "THH:MM", seconds, a fraction (dropped), and
// "Z", "+HH:MM" or "+HHMM".
[[nodiscard]] std::optional<WrittenTime> isoDateTime(QByteArrayView text);

} // namespace tarvane::app
