#pragma once

#include "tests/devices/gphoto2/device_fixture.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvane::devices::test {

// libgphoto2's virtual PTP camera: the "vusb" port driver of the library build-libgphoto2 makes,
// which serves the files of one folder fixed at build time through the PTP protocol and libgphoto2's
// "ptp2" driver. Plugging it in fills that folder; one process at a time may hold it.
class PtpCamera final : public PluggedPhone {
public:
    // Why the virtual camera cannot run in this process, or nothing when it can.
    [[nodiscard]] static std::optional<std::string> unavailable();
    [[nodiscard]] static std::filesystem::path folder();

    explicit PtpCamera(const std::vector<FixtureFile> &files);
    ~PtpCamera() override;
    PtpCamera(const PtpCamera &) = delete;
    PtpCamera &operator=(const PtpCamera &) = delete;

    [[nodiscard]] std::u16string id() const override { return gphoto2::DeviceIdOf(m_address); }
    [[nodiscard]] const gphoto2::CameraAddress &address() const { return m_address; }
    // The camera's port driver disappears, as a phone's USB device does.
    void unplug() override;
    // From now on the camera takes this long to describe each object, as a phone over USB does (about
    // 5 ms), for as long as this camera stands.
    void describeSlowly(std::chrono::milliseconds perObject);

private:
    int m_lock = -1;
    gphoto2::CameraAddress m_address;
    std::optional<QTemporaryDir> m_otherPortDrivers;
};

} // namespace tarvane::devices::test
