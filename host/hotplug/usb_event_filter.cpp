#include "host/hotplug/usb_event_filter.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace tarvane::host {

namespace {

constexpr std::string_view kAppleVendor = "05ac";
// In ID_USB_INTERFACES, which udev writes as ":060101:ffff00:": class, subclass, protocol of each interface.
constexpr std::string_view kStillImageInterface = ":060101:";
// TYPE is the device's own class triple in decimal, for the rare camera that declares it there.
constexpr std::string_view kStillImageDeviceType = "6/1/1";

std::string_view property(const UsbEventProperties &event, std::string_view name)
{
    const auto it = event.find(name);
    return it == event.end() ? std::string_view() : std::string_view(it->second);
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// "5ac" or "05AC" -> "05ac"; anything that is not 1 to 4 hex digits -> "".
std::string usbId(std::string_view hex)
{
    if (hex.empty() || hex.size() > 4)
        return {};
    std::string id(4 - hex.size(), '0');
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return id;
}

// udev's own ids when it has them, else the kernel's PRODUCT ("5ac/12a8/1104": vendor/product/release).
std::string idOf(const UsbEventProperties &event, std::string_view udevKey, std::size_t productField)
{
    if (std::string id = usbId(property(event, udevKey)); !id.empty())
        return id;
    const std::vector<std::string_view> fields = split(property(event, "PRODUCT"), '/');
    return fields.size() == 3 ? usbId(fields[productField]) : std::string();
}

std::optional<int> number(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > 999)
        return std::nullopt;
    return value;
}

// libgphoto2's name for the device, "usb:BBB,DDD", from BUSNUM and DEVNUM, else from DEVNAME
// ("/dev/bus/usb/001/005", or "bus/usb/001/005" as the kernel names it).
std::string portOf(const UsbEventProperties &event)
{
    std::optional<int> bus = number(property(event, "BUSNUM"));
    std::optional<int> device = number(property(event, "DEVNUM"));
    if (!bus || !device) {
        const std::vector<std::string_view> parts = split(property(event, "DEVNAME"), '/');
        if (parts.size() >= 2) {
            bus = number(parts[parts.size() - 2]);
            device = number(parts.back());
        }
    }
    if (!bus || !device)
        return {};
    char port[16];
    std::snprintf(port, sizeof port, "usb:%03d,%03d", *bus, *device);
    return port;
}

bool mayBeAPhone(const UsbEventProperties &event, const std::string &vendor)
{
    return vendor == kAppleVendor || property(event, "ID_USB_INTERFACES").find(kStillImageInterface) != std::string_view::npos
        || property(event, "TYPE") == kStillImageDeviceType;
}

} // namespace

std::optional<protocol::HotplugEvent> UsbEventFilter::take(const UsbEventProperties &event)
{
    if (property(event, "SUBSYSTEM") != "usb" || property(event, "DEVTYPE") != "usb_device")
        return std::nullopt;
    const std::string_view action = property(event, "ACTION");
    const std::string_view devicePath = property(event, "DEVPATH");
    protocol::HotplugEvent found{.vendor = idOf(event, "ID_VENDOR_ID", 0), .product = idOf(event, "ID_MODEL_ID", 1),
                                 .port = portOf(event)};

    if (action == "add") {
        if (!mayBeAPhone(event, found.vendor))
            return std::nullopt;
        if (!devicePath.empty() && !m_present.emplace(std::string(devicePath), found).second)
            return std::nullopt; // announced already
        return found;
    }
    if (action == "remove") {
        found.kind = protocol::HotplugEvent::Kind::removed;
        if (const auto known = m_present.find(devicePath); !devicePath.empty() && known != m_present.end()) {
            // What the add said fills what the remove leaves out.
            protocol::HotplugEvent gone = known->second;
            m_present.erase(known);
            gone.kind = protocol::HotplugEvent::Kind::removed;
            if (!found.port.empty())
                gone.port = found.port;
            return gone;
        }
        if (mayBeAPhone(event, found.vendor))
            return found;
    }
    return std::nullopt;
}

} // namespace tarvane::host
