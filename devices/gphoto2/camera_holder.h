#pragma once

#include "devices/device_holder.h"
#include "devices/gphoto2/camera_discovery.h"

#include <string>

namespace tarvane::devices::gphoto2 {

// Who holds the camera at `address` while another program has it claimed: the file manager when one of its
// mounts is the camera (file_manager_mounts.h), else the process that has the camera's USB device node open,
// else unknown. Only cameras on USB ports can be looked up; others are always held by someone unknown.
[[nodiscard]] DeviceHolder CameraHolder(const CameraAddress &address);

// Unmounts the file manager's mount of the camera, when it has one; see ReleaseDevice.
[[nodiscard]] HResult ReleaseCamera(const CameraAddress &address, std::string &error);

} // namespace tarvane::devices::gphoto2
