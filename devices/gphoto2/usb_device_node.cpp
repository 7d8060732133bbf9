/*
 * Builds the path of a USB device node from the bus and device numbers in a port name.
 */
#include "devices/gphoto2/usb_device_node.h"

#include <cstdio>
#include <cstdlib>

namespace tarvane::devices::gphoto2 {

std::string UsbDeviceNode(const std::string &port)
{
    int bus = 0;
    int device = 0;
    char end = 0;
    // The trailing %c catches leftovers: "usb:1,5" converts two values and passes, "usb:1,5x"
    // converts three and is refused.
    if (std::sscanf(port.c_str(), "usb:%d,%d%c", &bus, &device, &end) != 2)
        return {};
    const char *root = std::getenv("TARVANE_USB_DEVICE_NODES");
    char node[32];
    std::snprintf(node, sizeof node, "/%03d/%03d", bus, device);
    return std::string(root && *root ? root : "/dev/bus/usb") + node;
}

} // namespace tarvane::devices::gphoto2
