#include "devices/device_backend.h"

#include "devices/gphoto2/gphoto2_backend.h"
#include "devices/simulated/simulated_backend.h"

namespace tarvane::devices {

// The one place where backends are chosen. Devices are listed backend by backend, in this order.
// The backends are never destroyed: a worker thread may still be in a device call while the program ends.
const std::vector<DeviceBackend *> &DeviceBackends()
{
    static const std::vector<DeviceBackend *> *const backends =
        new std::vector<DeviceBackend *>{new simulated::SimulatedBackend, new gphoto2::GPhoto2Backend};
    return *backends;
}

DeviceBackend *BackendOwning(const std::u16string &deviceId)
{
    for (DeviceBackend *backend : DeviceBackends()) {
        if (backend->ownsDevice(deviceId))
            return backend;
    }
    return nullptr;
}

void CloseIdleDevices()
{
    for (DeviceBackend *backend : DeviceBackends())
        backend->closeIdle();
}

} // namespace tarvane::devices
