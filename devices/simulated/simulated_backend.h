#pragma once

#include "devices/device_backend.h"

namespace tarvane::devices::simulated {

// The backend of the simulated devices: those added in code, then the fixture folders named in
// TARVANE_SIMULATED_DEVICES.
class SimulatedBackend final : public DeviceBackend {
public:
    const char *name() const override { return "simulated"; }
    HResult presentDevices(std::vector<PresentDevice> &devices) override;
    bool ownsDevice(const std::u16string &deviceId) override;
    HResult open(const std::u16string &deviceId, const PropertyValues &clientInformation,
                 std::unique_ptr<DeviceConnection> &connection) override;
    std::optional<HResult> platformFault(PlatformStep step) override;
    void closeIdle() override;
};

} // namespace tarvane::devices::simulated
