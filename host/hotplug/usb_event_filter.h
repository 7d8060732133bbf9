#pragma once

#include "protocol/wpd_records.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarvane::host {

// One uevent as udev broadcasts it: its properties by name (ACTION, SUBSYSTEM, DEVTYPE, DEVPATH, PRODUCT,
// BUSNUM, DEVNUM, ID_VENDOR_ID, ID_USB_INTERFACES, ...).
using UsbEventProperties = std::map<std::string, std::string, std::less<>>;

// Decides which uevents stand for a phone plugged in or out. Only "add" and "remove" of a whole USB device
// (subsystem "usb", devtype "usb_device") count, and only for an Apple device (vendor 05ac) or one with a
// still-image interface (class 06/01/01, as PTP cameras and iPhones show): the interfaces, binds and changes
// that follow a plug-in are the same plug-in, and keyboards, hubs and the like are no phone.
//
// It remembers the devices it let through, by DEVPATH, so that their removal counts even when the remove
// event carries neither ids nor interfaces, and a repeated add of a device it already announced does not.
class UsbEventFilter
{
public:
    [[nodiscard]] std::optional<protocol::HotplugEvent> take(const UsbEventProperties &event);

private:
    std::map<std::string, protocol::HotplugEvent, std::less<>> m_present; // by DEVPATH
};

} // namespace tarvane::host
