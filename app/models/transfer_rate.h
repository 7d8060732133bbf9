#pragma once

#include "app/models/transfer_state.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace tarvane::app {

// How fast a transfer goes and how long it has taken, from the states it publishes over time:
// the speed over the last few seconds, the time left once that speed has settled, and the elapsed
// time and average speed for the summary. Files found at the destination without being read count as done
// but not as speed: a rerun that reads three new photos is as fast as reading them.
class TransferRate
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit TransferRate(Clock clock = &std::chrono::steady_clock::now);

    // The transfer was asked for: elapsed time counts from here, and earlier samples are forgotten.
    void start();
    // Takes the bytes of a state the run published; an end phase stops the clock.
    void update(const TransferState &state);

    // From start() until now, or until the end phase.
    [[nodiscard]] std::chrono::milliseconds elapsed() const;
    // Bytes per second over the last kWindow; none until kSettle of copying has been seen.
    [[nodiscard]] std::optional<double> bytesPerSecond() const;
    // What is left at the recent speed; none while the speed is unknown or nothing moves.
    [[nodiscard]] std::optional<std::chrono::seconds> timeLeft() const;
    // Bytes done over the time spent copying (listing the device excluded); 0 before any copying.
    [[nodiscard]] double averageBytesPerSecond() const;

    static constexpr std::chrono::seconds kWindow{5};
    static constexpr std::chrono::seconds kSettle{3};

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Sample {
        TimePoint time;
        std::int64_t bytes;
    };

    Clock m_clock;
    std::optional<TimePoint> m_started;
    std::optional<TimePoint> m_firstCopy;
    std::optional<TimePoint> m_ended;
    std::deque<Sample> m_samples; // oldest first, none older than kWindow before the newest but one
    std::int64_t m_bytes = 0;     // done
    std::int64_t m_bytesRead = 0; // of those, read from the device
    std::int64_t m_totalBytes = 0;
};

} // namespace tarvane::app
