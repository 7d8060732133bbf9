/*
 * Passes each question about a device to the backend that owns its identifier; when none does, the
 * answers are an empty route, an unknown holder and, for a release, success with `error` cleared.
 */
#include "devices/device_holder.h"

#include "devices/device_backend.h"

namespace tarvane::devices {

DeviceRoute RouteOf(const std::u16string &deviceId)
{
    DeviceBackend *backend = BackendOwning(deviceId);
    return backend ? backend->route(deviceId) : DeviceRoute{};
}

DeviceHolder HolderOf(const std::u16string &deviceId)
{
    DeviceBackend *backend = BackendOwning(deviceId);
    return backend ? backend->holder(deviceId) : DeviceHolder{};
}

HResult ReleaseDevice(const std::u16string &deviceId, std::string &error)
{
    error.clear();
    DeviceBackend *backend = BackendOwning(deviceId);
    return backend ? backend->releaseHolder(deviceId, error) : hr::kOk;
}

} // namespace tarvane::devices
