/*
 * Turns fixed-layout date strings, in the EXIF and ISO 8601 forms, into checked values or into
 * nothing. Each parser strips the padding, walks a TextCursor from left to right and gives up at
 * the first part that does not fit. The cursor must then stand at the end of the text, so stray
 * trailing characters refuse the whole field. The cursor judges digits by their number alone;
 * plausible() afterwards checks the calendar date, the clock and the year together.
 */
#include "app/services/capture_date/written_time.h"

#include <array>

namespace tarvane::app {

namespace {

constexpr int kEarliestYear = 1900;
constexpr int kLatestYear = 2100;
// Real zones lie between -12:00 and +14:00.
constexpr int kLargestOffsetSeconds = 14 * 3600;

// A cursor over the text that takes fixed-width digit groups and single separators.
class TextCursor
{
public:
    // Keeps a view and not a copy, so the bytes must outlive the cursor.
    explicit TextCursor(QByteArrayView text) : m_text(text) {}

    // Takes exactly count digits or nothing: on failure the cursor has not moved. The callers here
    // ask for at most four digits, so the value stays below 10000 and cannot overflow.
    std::optional<int> digits(qsizetype count)
    {
        if (m_text.size() - m_at < count)
            return std::nullopt;
        int value = 0;
        for (qsizetype index = 0; index < count; ++index) {
            const char c = m_text[m_at + index];
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        m_at += count;
        return value;
    }

    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Three numbers joined by a separator, the first of the given width and the others of two digits:
    // "2021:10:03", "23:30:00".
    std::optional<std::array<int, 3>> group(qsizetype firstWidth, char separator)
    {
        // A failure part way leaves the cursor behind the parts already taken, so a caller must
        // give up rather than try another layout from there.
        const std::optional<int> first = digits(firstWidth);
        if (!first || !take(separator))
            return std::nullopt;
        const std::optional<int> second = digits(2);
        if (!second || !take(separator))
            return std::nullopt;
        const std::optional<int> third = digits(2);
        if (!third)
            return std::nullopt;
        return std::array<int, 3>{*first, *second, *third};
    }

    [[nodiscard]] bool atEnd() const { return m_at == m_text.size(); }
    [[nodiscard]] bool peekDigit() const { return m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9'; }

private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
};

// Fields are fixed-length strings: what follows the first NUL, and trailing spaces, are padding.
QByteArrayView unpadded(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);
    // Done after the cut at the NUL, so that spaces standing just before the NUL go as well.
    while (!text.isEmpty() && text.back() == ' ')
        text.chop(1);
    return text;
}

std::optional<QDateTime> plausible(int year, int month, int day, int hour, int minute, int second)
{
    // QTime refuses hour 24 and second 60, so a leap second gives nothing.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!isPlausibleCaptureYear(year) || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// "+HH:MM", "+HHMM" or "-..." with the sign already in hand; nothing beyond the largest real offset.
std::optional<int> signedOffset(TextCursor &cursor, int sign)
{
    const std::optional<int> hours = cursor.digits(2);
    cursor.take(':');
    const std::optional<int> minutes = cursor.digits(2);
    if (!hours || !minutes || *minutes > 59)
        return std::nullopt;
    // "+05:30" gives (5 * 60 + 30) * 60 = 19800. The limit of 50400 is tested before the sign is
    // applied and so bounds both directions: "+14:30" would be 52200 and is refused.
    const int seconds = (*hours * 60 + *minutes) * 60;
    if (seconds > kLargestOffsetSeconds)
        return std::nullopt;
    return sign * seconds;
}

} // namespace

bool isPlausibleCaptureYear(int year)
{
    return year >= kEarliestYear && year <= kLatestYear;
}

std::optional<QDateTime> exifDateTime(QByteArrayView text)
{
    TextCursor cursor(unpadded(text));
    const std::optional<std::array<int, 3>> date = cursor.group(4, ':');
    if (!date || !cursor.take(' '))
        return std::nullopt;
    const std::optional<std::array<int, 3>> time = cursor.group(2, ':');
    if (!time || !cursor.atEnd())
        return std::nullopt;
    return plausible(date->at(0), date->at(1), date->at(2), time->at(0), time->at(1), time->at(2));
}

std::optional<int> exifOffset(QByteArrayView text)
{
    TextCursor cursor(unpadded(text));
    // 0 stands for a missing sign, which is where a blank field ends.
    const int sign = cursor.take('+') ? 1 : cursor.take('-') ? -1 : 0;
    if (sign == 0)
        return std::nullopt;
    const std::optional<int> offset = signedOffset(cursor, sign);
    if (!offset || !cursor.atEnd())
        return std::nullopt;
    return offset;
}

std::optional<WrittenTime> isoDateTime(QByteArrayView text)
{
    TextCursor cursor(unpadded(text.trimmed()));
    const std::optional<std::array<int, 3>> date = cursor.group(4, '-');
    if (!date)
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Stays empty when the text names no offset, which is not the same as the 0 that "Z" gives.
    std::optional<int> offset;
    // Without a T the clock stays at 00:00:00, so "2021-10-03" means midnight with no offset. An
    // offset is looked for only after a time: "2021-10-03Z" fails at the end check.
    if (cursor.take('T')) {
        const std::optional<int> hours = cursor.digits(2);
        if (!hours || !cursor.take(':'))
            return std::nullopt;
        const std::optional<int> minutes = cursor.digits(2);
        if (!minutes)
            return std::nullopt;
        hour = *hours;
        minute = *minutes;
        if (cursor.take(':')) {
            const std::optional<int> seconds = cursor.digits(2);
            if (!seconds)
                return std::nullopt;
            second = *seconds;
            if (cursor.take('.') || cursor.take(',')) {
                if (!cursor.peekDigit())
                    return std::nullopt;
                // Taken one digit at a time, so a fraction of any length passes without
                // overflowing a number.
                while (cursor.peekDigit())
                    (void)cursor.digits(1);
            }
        }
        if (cursor.take('Z')) {
            offset = 0;
        } else if (const int sign = cursor.take('+') ? 1 : cursor.take('-') ? -1 : 0; sign != 0) {
            offset = signedOffset(cursor, sign);
            if (!offset)
                return std::nullopt;
        }
    }
    if (!cursor.atEnd())
        return std::nullopt;
    // "2021-10-03T23:30+0900" arrives here as 23:30:00 with offset 32400. The offset is handed on
    // beside the local time and is not applied to it.
    const std::optional<QDateTime> local = plausible(date->at(0), date->at(1), date->at(2), hour, minute, second);
    if (!local)
        return std::nullopt;
    return WrittenTime{*local, offset};
}

} // namespace tarvane::app
