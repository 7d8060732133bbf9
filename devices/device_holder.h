#pragma once

#include "devices/hresult.h"

#include <cstdint>
#include <string>

// Beyond the portable-device model: who else has a device open when opening it failed because another
// program holds it (ERROR_BUSY), how the device is reached, and asking the holder to let go. Each backend
// answers for its own devices; one that cannot tell says "unknown" and has nothing to release.
namespace tarvane::devices {

struct DeviceHolder {
    enum class Kind { unknown, fileManager, process };
    Kind kind = Kind::unknown;
    std::string program{};  // process: its program name, as the system keeps it (/proc/<pid>/comm)
    std::int64_t pid = 0;   // process: its id
    std::string mount{};    // fileManager: the root of its mount, "gphoto2://[usb:001,005]/"

    friend bool operator==(const DeviceHolder &, const DeviceHolder &) = default;
};

struct DeviceRoute {
    std::string port{};     // libgphoto2's port of the device, "usb:001,005"; empty when not reached through it
    std::string library{};  // the library that reaches it, "libgphoto2 2.5.30"; empty likewise
};

[[nodiscard]] DeviceRoute RouteOf(const std::u16string &deviceId);

// Looks now for whoever holds the device: meaningful after its opening failed with ERROR_BUSY.
[[nodiscard]] DeviceHolder HolderOf(const std::u16string &deviceId);

// Asks whoever holds the device to let go of it, where that can be asked: a file manager's mount is
// unmounted, and this returns once it is. S_OK also when nothing could be asked; otherwise a failure and
// `error` says why. A holder that lets go may still take a moment to close the device.
[[nodiscard]] HResult ReleaseDevice(const std::u16string &deviceId, std::string &error);

} // namespace tarvane::devices
