#pragma once

#include <string>

namespace tarvane::devices::gphoto2 {

// The USB device node behind a "usb:BUS,DEV" port, "/dev/bus/usb/BUS/DEV" (three digits each): the file a
// program that claims the device keeps open. Looked for below the folder TARVANE_USB_DEVICE_NODES names
// instead when it is set (the tests' virtual camera keeps its claim in such a folder). Empty for other ports.
[[nodiscard]] std::string UsbDeviceNode(const std::string &port);

} // namespace tarvane::devices::gphoto2
