#include "devices/device_backend.h"

#include "devices/gphoto2/gphoto2_backend.h"
#include "devices/simulated/simulated_backend.h"

namespace tarvane::devices {

// The one place where backends are chosen. Devices are listed backend by backend, in this order.
const std::vector<DeviceBackend *> &DeviceBackends()
{
    static simulated::SimulatedBackend simulatedBackend;
    static gphoto2::GPhoto2Backend gphoto2Backend;
    static const std::vector<DeviceBackend *> backends{&simulatedBackend, &gphoto2Backend};
    return backends;
}

} // namespace tarvane::devices
