/*
 * Converts between QDateTime and a zoneless count of local microseconds, and prints that count as
 * ISO text. Qt does the zone conversions; the rest is plain calendar arithmetic on a day and a
 * time of day.
 */
#include "app/models/local_timestamp.h"

namespace tarvane::app {

namespace {

using namespace std::chrono;

// The width is a minimum: 7 at width 3 gives 007, while a longer value is kept whole.
QString padded(long long value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

LocalTimestamp localTimestampNow()
{
    const auto now = time_point_cast<microseconds>(system_clock::now());
    const auto sinceEpoch = now.time_since_epoch();
    const auto wholeMs = duration_cast<milliseconds>(sinceEpoch);
    // Qt knows the local zone; the sub-millisecond part does not depend on it.
    const LocalTimestamp localMs = toLocalTimestamp(QDateTime::fromMSecsSinceEpoch(wholeMs.count()));
    // Adds back the 0 to 999 microseconds cut off above: 12.345678 s splits into 12345 ms and 678
    // µs.
    return localMs + (sinceEpoch - wholeMs);
}

LocalTimestamp toLocalTimestamp(const QDateTime &dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const local_days day{year_month_day{year{date.year()}, month{static_cast<unsigned>(date.month())},
                                        std::chrono::day{static_cast<unsigned>(date.day())}}};
    return LocalTimestamp{day} + milliseconds{time.msecsSinceStartOfDay()};
}

QDateTime toQDateTime(LocalTimestamp timestamp)
{
    // floor rounds towards the past, so the time of day stays non-negative even before 1970, where
    // a truncating cast would pick the following day.
    const auto day = floor<days>(timestamp);
    const year_month_day ymd{day};
    const auto ms = duration_cast<milliseconds>(timestamp - day);
    return QDateTime(QDate(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                           static_cast<int>(static_cast<unsigned>(ymd.day()))),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms.count())), Qt::LocalTime);
}

QString isoLocalText(LocalTimestamp timestamp)
{
    const auto day = floor<days>(timestamp);
    const year_month_day ymd{day};
    const hh_mm_ss clock{timestamp - day};
    const long long micros = clock.subseconds().count();
    QString text = padded(static_cast<int>(ymd.year()), 4) + u'-' + padded(static_cast<unsigned>(ymd.month()), 2) + u'-'
        + padded(static_cast<unsigned>(ymd.day()), 2) + u'T' + padded(clock.hours().count(), 2) + u':'
        + padded(clock.minutes().count(), 2) + u':' + padded(clock.seconds().count(), 2) + u'.'
        + padded(micros / 1000, 3);
    // The second group is padded too, so 345007 prints as 345007 and not 3457; 345000 stops at
    // 345.
    if (micros % 1000 != 0)
        text += padded(micros % 1000, 3);
    return text;
}

} // namespace tarvane::app
