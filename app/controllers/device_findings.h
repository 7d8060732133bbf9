#pragma once

#include "app/models/device_holder.h"
#include "app/models/device_info.h"
#include "app/models/device_scan_result.h"
#include "app/models/device_status.h"

#include <QString>

#include <optional>
#include <vector>

namespace tarvane::app {

// What a scan tells of how the device is reached and who holds it.
struct DeviceAccess {
    std::optional<DeviceHolder> holder{}; // with status busy
    QString port{};
    QString library{};

    friend bool operator==(const DeviceAccess &, const DeviceAccess &) = default;
};

// What one device search found. Built whole and made current at the search's end, so that a quiet search shows
// nothing half-done and can tell at once whether it found what is shown already.
struct DeviceFindings {
    DeviceStatus status = DeviceStatus::unknown;
    std::optional<DeviceInfo> device{}; // the chosen Apple device, else the first
    std::vector<DeviceInfo> apple{};    // every Apple device found
    std::optional<MediaSummary> summary{}; // while ready
    bool counted = true;                   // whether summary holds the files' counts (see DeviceScanResult::counted)
    std::optional<QString> error{};        // with status error
    std::optional<QString> diagnostics{};
    DeviceAccess access{};

    friend bool operator==(const DeviceFindings &, const DeviceFindings &) = default;
};

} // namespace tarvane::app
