/*
 * Finds out what is keeping a camera busy and frees it from the file manager. Both functions turn
 * the port into a USB device node first; with no node there is nothing to look up, so the holder
 * stays unknown.
 */
#include "devices/gphoto2/camera_holder.h"

#include "devices/gphoto2/file_manager_mounts.h"
#include "devices/gphoto2/process_holder.h"
#include "devices/gphoto2/usb_device_node.h"

namespace tarvane::devices::gphoto2 {

DeviceHolder CameraHolder(const CameraAddress &address)
{
    const std::string node = UsbDeviceNode(address.port);
    if (node.empty())
        return {};
    if (std::string mount = FileManagerMountOf(address.port, node); !mount.empty())
        return {.kind = DeviceHolder::Kind::fileManager, .mount = std::move(mount)};
    if (auto process = ProcessHoldingFile(node))
        return {.kind = DeviceHolder::Kind::process, .program = std::move(process->program), .pid = process->pid};
    return {};
}

HResult ReleaseCamera(const CameraAddress &address, std::string &error)
{
    const std::string node = UsbDeviceNode(address.port);
    if (node.empty())
        return hr::kOk;
    const std::string mount = FileManagerMountOf(address.port, node);
    if (mount.empty())
        return hr::kOk;
    // Empty text means the unmount worked. The earlier returns report success without touching
    // `error`.
    error = UnmountFileManagerMount(mount);
    return error.empty() ? hr::kOk : hr::kFail;
}

} // namespace tarvane::devices::gphoto2
