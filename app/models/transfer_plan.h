#pragma once

#include "app/models/device_info.h"
#include "app/models/device_listing.h"
#include "app/models/media_unit.h"

#include <vector>

namespace tarvane::app {

// What one transfer is to do: the device, the units chosen from its listing, and what the listing says besides
// (what it could not read, how it reached the device, the files that are no media).
struct TransferPlan {
    DeviceInfo device;
    std::vector<MediaUnit> units{};
    UnreadableParts unreadable{};
    DeviceRoute route{};
    OtherFiles otherFiles{};
};

} // namespace tarvane::app
