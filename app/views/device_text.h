#pragma once

// The home screen's texts about the device, in Qt Core only, so that the command line can print them too.

#include "app/models/device_info.h"
#include "app/models/device_scan_result.h"
#include "app/models/device_status.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tarvane::app {

// The device card's status line, e.g. "No iPhone/iPad found" or "Device error: unknown".
[[nodiscard]] QString deviceText(DeviceStatus status, const std::optional<DeviceInfo> &device,
                                 const std::optional<QString> &deviceError);

// "4 items - 3 photos, 1 videos, 0 screenshots, 2 .AAE (5.0 MB)"; sidecars are not counted as items.
[[nodiscard]] QString mediaLine(const MediaSummary &summary);

// A size in MB below 2^30 bytes and in GB from there, with one decimal rounded half up:
// 0 → "0.0 MB", 1310720 → "1.3 MB", 1073741823 → "1024.0 MB", 1073741824 → "1.0 GB".
[[nodiscard]] QString formatBytes(std::int64_t bytes);

} // namespace tarvane::app
