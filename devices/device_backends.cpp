#include "devices/device_backend.h"

#include "devices/simulated/simulated_backend.h"

namespace tarvane::devices {

// The one place where backends are chosen. Devices are listed backend by backend, in this order.
const std::vector<DeviceBackend *> &DeviceBackends()
{
    static simulated::SimulatedBackend simulatedBackend;
    static const std::vector<DeviceBackend *> backends{&simulatedBackend};
    return backends;
}

} // namespace tarvane::devices
