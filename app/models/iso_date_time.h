#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace tarvane::app {

// Reads an ISO 8601 date-time as a local QDateTime, or none when the text is not one.
//
// Accepted: a date (2024-03-15), optionally followed by "T" or a space and a time of day
// (09:30 or 09:30:12), optional fractional seconds after "." or "," (kept to the millisecond),
// and an optional zone designator ("Z", "+01:00", "+0100", "-05"). Without a zone the time is local;
// with one, the instant is converted to local time.
[[nodiscard]] std::optional<QDateTime> parseIsoDateTime(QStringView text);

} // namespace tarvane::app
