#pragma once

// How sizes, speeds and durations read on every screen and in the engine's messages, in Qt Core only.
// Sizes are decimal (1 MB = 1,000,000 bytes, 1 GB = 1,000 MB), as disks and phones state them.

#include <QString>

#include <chrono>
#include <cstdint>

namespace tarvane::app {

// MB below 1 GB, GB from there, with one decimal rounded half up:
// 0 -> "0.0 MB", 1250000 -> "1.3 MB", 999949999 -> "999.9 MB", 1000000000 -> "1.0 GB".
[[nodiscard]] QString formatBytes(std::int64_t bytes);

// A count with commas between thousands: 1204 -> "1,204".
[[nodiscard]] QString formatCount(std::int64_t count);

// A speed in MB/s with one decimal: 38400000 -> "38.4 MB/s".
[[nodiscard]] QString formatSpeed(double bytesPerSecond);

// An elapsed time: "45 s", "2 min 5 s", "1 h 3 min".
[[nodiscard]] QString formatDuration(std::chrono::seconds duration);

// A rounded estimate of the time left: "less than 10 s left", "about 40 s left", "about 2 min left",
// "about 1 h 10 min left".
[[nodiscard]] QString formatTimeLeft(std::chrono::seconds left);

} // namespace tarvane::app
