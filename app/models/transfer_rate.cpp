/*
 * Derives speed, time left and elapsed time from the states passed to update(), using a clock that
 * can be replaced. start() clears everything, update() records samples while files are copied, and
 * an end phase freezes the times until the next start(). Speed uses only bytes read from the
 * device, while the time left uses all bytes done.
 */
#include "app/models/transfer_rate.h"

#include <cmath>

namespace tarvane::app {

using namespace std::chrono;

namespace {
// Samples closer together than this replace each other, so a burst of small files costs no memory.
constexpr milliseconds kSampleSpacing{100};

double secondsBetween(steady_clock::time_point from, steady_clock::time_point to)
{
    return duration<double>(to - from).count();
}
} // namespace

TransferRate::TransferRate(Clock clock)
    : m_clock(std::move(clock))
{
}

void TransferRate::start()
{
    *this = TransferRate(std::move(m_clock));
    // The clock was moved into the fresh object and back by the assignment, so it can still be
    // called.
    m_started = m_clock();
}

void TransferRate::update(const TransferState &state)
{
    if (m_ended)
        return;
    const TimePoint now = m_clock();
    // Without a start(), time counts from the first update.
    if (!m_started)
        m_started = now;
    if (state.phase().isEnd()) {
        m_ended = now;
        m_bytes = state.bytesDone();
        m_bytesRead = state.bytesDone() - state.bytesUnread();
        return;
    }
    if (state.phase() != TransferPhase::copying)
        return;
    // Set once, so listing the device before this does not lower the average.
    if (!m_firstCopy)
        m_firstCopy = now;
    m_bytes = state.bytesDone();
    m_bytesRead = state.bytesDone() - state.bytesUnread();
    m_totalBytes = state.totalBytes();
    // The spacing is measured from the last sample but one. With samples at 0 and 60 ms, an update
    // at 90 ms replaces the second, and one at 120 ms is added. Measured from the last sample,
    // steady updates every 50 ms would keep replacing it and the window would not grow.
    if (m_samples.size() >= 2 && now - m_samples[m_samples.size() - 2].time < kSampleSpacing)
        m_samples.back() = {now, m_bytesRead};
    else
        m_samples.push_back({now, m_bytesRead});
    // Keep one sample at or beyond the window's start, so the window is always spanned in full.
    while (m_samples.size() > 2 && now - m_samples[1].time >= kWindow)
        m_samples.pop_front();
}

milliseconds TransferRate::elapsed() const
{
    if (!m_started)
        return milliseconds(0);
    return duration_cast<milliseconds>(m_ended.value_or(m_clock()) - *m_started);
}

std::optional<double> TransferRate::bytesPerSecond() const
{
    if (!m_firstCopy || m_samples.size() < 2)
        return std::nullopt;
    const Sample &oldest = m_samples.front();
    const Sample &newest = m_samples.back();
    if (newest.time - *m_firstCopy < kSettle)
        return std::nullopt;
    const double seconds = secondsBetween(oldest.time, newest.time);
    if (seconds <= 0.0)
        return std::nullopt;
    // If the read count falls between samples, the speed is 0 rather than negative.
    return std::max(0.0, static_cast<double>(newest.bytes - oldest.bytes) / seconds);
}

std::optional<seconds> TransferRate::timeLeft() const
{
    const std::optional<double> speed = bytesPerSecond();
    if (!speed || *speed <= 0.0)
        return std::nullopt;
    // With 1000 MB in total, 600 MB done and 8 MB/s, 400 / 8 gives 50 seconds. Done bytes beyond
    // the total give 0.
    const double left = static_cast<double>(std::max<std::int64_t>(0, m_totalBytes - m_bytes)) / *speed;
    return seconds(std::llround(left));
}

double TransferRate::averageBytesPerSecond() const
{
    if (!m_firstCopy)
        return 0.0;
    const double seconds = secondsBetween(*m_firstCopy, m_ended.value_or(m_clock()));
    return seconds > 0.0 ? static_cast<double>(m_bytesRead) / seconds : 0.0;
}

} // namespace tarvane::app
