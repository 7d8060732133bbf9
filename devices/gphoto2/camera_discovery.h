#pragma once

#include "devices/hresult.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Which cameras libgphoto2 can reach now, and the device identifiers that name them.
namespace tarvane::devices::gphoto2 {

// A camera as libgphoto2 addresses it: its driver's model name and its port ("usb:001,005",
// "disk:/media/card").
struct CameraAddress {
    std::string model;
    std::string port;
    friend bool operator==(const CameraAddress &, const CameraAddress &) = default;
};

// "gphoto2:" + model + "|" + port, with "%" and "|" escaped: stable while the camera stays
// plugged in, and read back by every later call.
[[nodiscard]] std::u16string DeviceIdOf(const CameraAddress &address);
[[nodiscard]] std::optional<CameraAddress> AddressOf(const std::u16string &deviceId);
[[nodiscard]] bool IsGPhotoDeviceId(const std::u16string &deviceId);

struct DetectedCamera {
    CameraAddress address;
    std::optional<std::string> manufacturer; // from the USB device, when it names one
    std::optional<std::string> product;
};

// The cameras present now: those libgphoto2 detects, then those added below. Empty, not a
// failure, when libgphoto2 cannot look (no drivers, no USB access).
[[nodiscard]] std::vector<DetectedCamera> DetectCameras();

// Which detected ports DetectCameras keeps, from the value of TARVANE_GPHOTO2_PORTS: every port when it is
// unset (nullopt), none for "none" or an empty value, else the ports it lists separated by ';'
// ("usb:001,001;disk:/media/card"). Tests set it so that a phone plugged in, or a card mounted, on the
// machine they run on is not among their devices; cameras added below are kept either way.
[[nodiscard]] std::optional<std::vector<std::string>> DetectablePorts(const char *setting);
// Without detecting: false for a camera on a folder that is gone ("disk:" port), true otherwise.
[[nodiscard]] bool PortPresent(const CameraAddress &address);

// The manufacturer and product texts of the USB device behind a "usb:BUS,DEV" port, read from
// sysfs below `devicesRoot`.
struct UsbTexts {
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
};
[[nodiscard]] UsbTexts UsbTextsOf(const std::string &port,
                                  const std::filesystem::path &devicesRoot = "/sys/bus/usb/devices");

// A developer and test facility: cameras that autodetection does not find, such as libgphoto2's
// "Directory Browse" driver on a folder (port "disk:<folder>"). A camera on a "disk:" port is
// present while its folder exists. The folders named in TARVANE_GPHOTO2_DIRECTORY_CAMERAS (separated
// by ':') are added as "Directory Browse" cameras too.
class AddedCameras {
public:
    static void add(CameraAddress address);
    static bool remove(const CameraAddress &address);
    static void clear();
};

} // namespace tarvane::devices::gphoto2
