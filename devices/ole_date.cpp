/*
 * Converts between OLE dates, calendar fields and ISO-like text by way of a count of days since
 * 1970. Text is split into fields, the fields are validated and turned into days, and the time of
 * day is added as a fraction. The two day-count helpers undo each other, and validation depends on
 * that. Outputs are written only on success.
 */
#include "devices/ole_date.h"

#include <charconv>
#include <cmath>

namespace tarvane::devices {
namespace {

constexpr double kMinVariantTime = -657434.0;           // 0100-01-01
constexpr double kMaxVariantTime = 2958465.99999999;    // 9999-12-31 23:59:59
constexpr std::int64_t kEpochOffsetDays = 25569;        // 1970-01-01 is OLE day 25569

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 1970-01-01 this gives year 1969, era 4, yoe 369, doy 306 and doe 135080, and the result
    // is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to land in the era
    // below.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, the 153/5 step yields the days before each month: 0, 31, 61, 92.
    // Adding -3 to an unsigned value wraps round to the right small number.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day number before dividing by 365, so the last day of a leap
    // year does not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool validDate(int year, unsigned month, unsigned day)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    // A day past the month's end comes back as another date: 2023-02-29 returns as 2023-03-01 and
    // is refused. Month lengths and leap years thus need no table.
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(daysFromCivil(year, month, day), y, m, d);
    return y == year && m == month && d == day;
}

} // namespace

bool VariantTimeToSystemTime(double variantTime, SystemTime &time)
{
    if (!std::isfinite(variantTime) || variantTime < kMinVariantTime || variantTime > kMaxVariantTime)
        return false;
    // The whole part counts days from 1899-12-30; the fraction is the time of day, also for negative dates
    // (-1.25 is 1899-12-29 06:00).
    const double whole = std::trunc(variantTime);
    std::int64_t days = static_cast<std::int64_t>(whole);
    // The fraction carries the sign of the value, hence fabs: -1.25 leaves 0.25, which is 21600
    // seconds or 06:00.
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(variantTime - whole) * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        days += variantTime < 0 ? -1 : 1;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days - kEpochOffsetDays, y, m, d);
    // The range check above is not enough: 2958465.99999999 passes it but rounds up to midnight of
    // 10000-01-01.
    if (y < 100 || y > 9999)
        return false;
    time = SystemTime{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d),
                      static_cast<std::uint16_t>(seconds / 3600), static_cast<std::uint16_t>(seconds / 60 % 60),
                      static_cast<std::uint16_t>(seconds % 60)};
    return true;
}

bool SystemTimeToVariantTime(const SystemTime &time, double &variantTime)
{
    if (!validDate(time.year, time.month, time.day) || time.hour > 23 || time.minute > 59 || time.second > 59)
        return false;
    const std::int64_t days = daysFromCivil(time.year, time.month, time.day) + kEpochOffsetDays;
    const double fraction = (time.hour * 3600.0 + time.minute * 60.0 + time.second) / 86400.0;
    // Before day 0 the time is subtracted, so 1899-12-29 06:00 is -1 - 0.25 = -1.25; adding would
    // give -0.75, another day.
    variantTime = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

std::optional<OleDate> OleDateFromText(std::string_view text)
{
    // Fixed layout: YYYY-MM-DDTHH:MM[:SS]
    auto field = [&](std::size_t at, std::size_t width, int &out) {
        if (text.size() < at + width)
            return false;
        const char *begin = text.data() + at;
        auto [end, ec] = std::from_chars(begin, begin + width, out);
        // Parsing stops at the first non-digit, so the end must be exactly `width` on: "5:" is not
        // a two-digit field.
        return ec == std::errc{} && end == begin + width;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Sixteen characters reach through the minutes, which makes the fixed separator positions
    // below valid to index.
    if (text.size() < 16)
        return std::nullopt;
    if (!field(0, 4, year) || text[4] != '-' || !field(5, 2, month) || text[7] != '-' || !field(8, 2, day))
        return std::nullopt;
    if ((text[10] != 'T' && text[10] != ' ') || !field(11, 2, hour) || text[13] != ':'
        || !field(14, 2, minute))
        return std::nullopt;
    // Index of the first character after the time: 16 without seconds, 19 with them.
    std::size_t rest = 16;
    if (text.size() > 16 && text[16] == ':') {
        if (!field(17, 2, second))
            return std::nullopt;
        rest = 19;
    }
    if (rest < text.size()) {
        // Only this one character is checked and nothing is applied: "14:05:07.9+02:00" reads as
        // 14:05:07.
        const char next = text[rest];
        if (next != 'Z' && next != '+' && next != '-' && next != '.')
            return std::nullopt;
    }
    double value = 0;
    // A minus sign gets through the parser, but -5 becomes 65531 in 16 bits and fails the range
    // checks.
    if (!SystemTimeToVariantTime(SystemTime{static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                                            static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(hour),
                                            static_cast<std::uint16_t>(minute), static_cast<std::uint16_t>(second)},
                                 value))
        return std::nullopt;
    return OleDate{value};
}

} // namespace tarvane::devices
