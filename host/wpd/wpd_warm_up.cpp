#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_early_listing.h"
#include "host/wpd/wpd_early_scan.h"
#include "host/wpd/wpd_operations.h"

#include <utility>

namespace tarvane::wpd {

void WpdWarmUp(bool scanEarly)
{
    std::string error;
    const std::vector<protocol::WpdDeviceEntry> devices = WpdListDevices(error);
    ComApartmentGuard apartment;
    if (!apartment.usable())
        return;
    bool first = true;
    for (const protocol::WpdDeviceEntry &entry : devices) {
        if (!entry.isApple)
            continue;
        // The phone a search picks when none was picked before.
        const bool picked = std::exchange(first, false);
        // Only a phone reached through libgphoto2 is slow to start; the others are left alone.
        if (!entry.id.starts_with("gphoto2:"))
            continue;
        std::unique_ptr<devices::Device> device;
        const HResult opened = WpdOpenDevice(entry.id, kReadAccess, device);
        if (!device || devices::Failed(opened))
            continue;
        device->Close();
        if (!picked)
            continue;
        // A run started at once searches the phone whole; the window streams its listing, which then has the
        // walk's first folders the moment it asks.
        if (scanEarly)
            WpdEarlyScan::instance().start(entry.id, WpdScanMediaNow);
        else
            WpdEarlyListing::instance().start(entry.id, WpdEnumerateMediaEarly);
    }
}

} // namespace tarvane::wpd
