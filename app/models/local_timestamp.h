#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace tarvane::app {

// A wall-clock reading in local time with microsecond precision and no zone, as the transfer log records it.
// QDateTime stops at milliseconds, which would lose the log's microsecond column.
using LocalTimestamp = std::chrono::local_time<std::chrono::microseconds>;

// The current local wall-clock time.
[[nodiscard]] LocalTimestamp localTimestampNow();

// The local calendar date and time of a QDateTime (converted to local time first), to the millisecond.
[[nodiscard]] LocalTimestamp toLocalTimestamp(const QDateTime &dateTime);

// The local date and time as a QDateTime (microseconds below the millisecond are dropped).
[[nodiscard]] QDateTime toQDateTime(LocalTimestamp timestamp);

// ISO 8601 extended local form: 2024-03-15T09:30:12.345, with three more digits (…345678)
// only when the microsecond part is not zero; no zone designator.
[[nodiscard]] QString isoLocalText(LocalTimestamp timestamp);

} // namespace tarvane::app
