#pragma once

#include "devices/device_backend.h"

namespace tarvane::devices::gphoto2 {

// Real phones and cameras on Linux through libgphoto2: the cameras it detects (and those added
// through AddedCameras), opened through shared sessions (camera_session.h).
class GPhoto2Backend final : public DeviceBackend {
public:
    const char *name() const override { return "gphoto2"; }
    HResult presentDevices(std::vector<PresentDevice> &devices) override;
    bool ownsDevice(const std::u16string &deviceId) override;
    HResult open(const std::u16string &deviceId, const PropertyValues &clientInformation,
                 std::unique_ptr<DeviceConnection> &connection) override;
    void closeIdle() override;
    DeviceRoute route(const std::u16string &deviceId) override;
    DeviceHolder holder(const std::u16string &deviceId) override;
    HResult releaseHolder(const std::u16string &deviceId, std::string &error) override;
};

} // namespace tarvane::devices::gphoto2
