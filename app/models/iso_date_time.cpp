/*
 * Parses an ISO 8601 date with an optional time and zone into local time, and gives nullopt for
 * text that does not fit the pattern or names an impossible date, time or offset.
 */
#include "app/models/iso_date_time.h"

#include <QRegularExpression>

namespace tarvane::app {

using namespace Qt::StringLiterals;

std::optional<QDateTime> parseIsoDateTime(QStringView text)
{
    static const QRegularExpression pattern(
        uR"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"_s);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    // The fraction is cut or filled to three digits: "5" gives 500 ms, "05" gives 50 and "123987"
    // gives 123, without rounding.
    int milliseconds = 0;
    if (const auto fraction = match.capturedView(7); !fraction.isEmpty())
        milliseconds = fraction.left(3).toString().leftJustified(3, u'0').toInt();
    // Seconds that are left out capture nothing and read as 0; a bare date means midnight.
    const QTime time = match.capturedView(4).isEmpty() ? QTime(0, 0)
                                                       : QTime(number(4), number(5), number(6), milliseconds);
    if (!time.isValid())
        return std::nullopt;

    const auto zone = match.capturedView(8);
    // Without a zone the time is taken as local already.
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);

    int offsetSeconds = 0;
    if (zone != u"Z") {
        // "-05:30" and "-0530" both become "0530", which gives -19800 seconds; "+02" has no
        // minutes and gives 7200.
        const QString digits = zone.mid(1).toString().remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
}

} // namespace tarvane::app
