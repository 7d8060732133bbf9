#include "app/models/amount_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// One decimal with halves rounded up; printf alone would send 1.25 to 1.2.
QString oneDecimal(double value)
{
    return QString::number(std::floor(value * 10.0 + 0.5) / 10.0, 'f', 1);
}

} // namespace

QString formatBytes(std::int64_t bytes)
{
    constexpr double kMega = 1e6;
    constexpr double kGiga = 1e9;
    const auto value = static_cast<double>(bytes);
    // 999.95 MB would round to "1000.0 MB"; it reads better as "1.0 GB".
    if (value >= kGiga - 0.05 * kMega)
        return oneDecimal(value / kGiga) + u" GB"_s;
    // Below 0.1 MB one decimal says nothing ("0.0 MB"): whole kilobytes, a file that has bytes at least 1 KB.
    if (value < 0.1 * kMega - 500.0) {
        const auto kilo = static_cast<std::int64_t>(std::floor(value / 1000.0 + 0.5));
        return QString::number(bytes > 0 ? std::max<std::int64_t>(1, kilo) : 0) + u" KB"_s;
    }
    return oneDecimal(value / kMega) + u" MB"_s;
}

QString formatCount(std::int64_t count)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(static_cast<qlonglong>(count));
}

QString formatSpeed(double bytesPerSecond)
{
    return oneDecimal(std::max(0.0, bytesPerSecond) / 1e6) + u" MB/s"_s;
}

QString formatDuration(std::chrono::seconds duration)
{
    const auto total = std::max<std::int64_t>(0, duration.count());
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = total % 3600 / 60;
    const std::int64_t seconds = total % 60;
    if (hours > 0)
        return u"%1 h %2 min"_s.arg(hours).arg(minutes);
    if (minutes > 0)
        return u"%1 min %2 s"_s.arg(minutes).arg(seconds);
    return u"%1 s"_s.arg(seconds);
}

QString formatTimeLeft(std::chrono::seconds left)
{
    const auto total = std::max<std::int64_t>(0, left.count());
    if (total < 10)
        return u"less than 10 s left"_s;
    if (total < 60) // to the next 5 s: an estimate that does not pretend to be exact
        return u"about %1 s left"_s.arg((total + 4) / 5 * 5);
    const std::int64_t minutes = (total + 30) / 60;
    if (minutes < 60)
        return u"about %1 min left"_s.arg(minutes);
    return u"about %1 h %2 min left"_s.arg(minutes / 60).arg(minutes % 60);
}

} // namespace tarvane::app
