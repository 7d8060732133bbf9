#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_operations.h"

namespace tarvane::wpd {

void WpdWarmUp()
{
    std::string error;
    const std::vector<protocol::WpdDeviceEntry> devices = WpdListDevices(error);
    ComApartmentGuard apartment;
    if (!apartment.usable())
        return;
    for (const protocol::WpdDeviceEntry &entry : devices) {
        // Only a phone reached through libgphoto2 is slow to start; the others are left alone.
        if (!entry.isApple || !entry.id.starts_with("gphoto2:"))
            continue;
        std::unique_ptr<devices::Device> device;
        const HResult opened = WpdOpenDevice(entry.id, kReadAccess, device);
        if (device && devices::Succeeded(opened))
            device->Close();
    }
}

} // namespace tarvane::wpd
