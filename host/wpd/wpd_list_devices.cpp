/*
 * Lists the portable devices known to the device manager, with their texts converted to UTF-8 and
 * a flag for Apple devices. The list and each text are fetched in two calls, first for the size
 * and then for the content. A failure to reach the manager or get the list ends the call with an
 * error text, whereas an unreadable device text is just left empty.
 */
#include "host/wpd/wpd_operations.h"
#include "host/wpd/wpd_support.h"

#include "devices/portable_device.h"
#include "devices/unicode.h"

#include <memory>

namespace tarvane::wpd {
namespace {

using namespace devices;

using TextReader = HResult (DeviceManager::*)(const std::u16string &, char16_t *, std::uint32_t &) const;

// Asks for the length, then reads into a buffer of exactly that length; empty on any failure.
std::u16string readDeviceText(const DeviceManager &manager, TextReader read, const std::u16string &deviceId)
{
    std::uint32_t length = 0;
    if (Failed((manager.*read)(deviceId, nullptr, length)) || length == 0)
        return {};
    std::u16string buffer(length, u'\0');
    if (Failed((manager.*read)(deviceId, buffer.data(), length)))
        return {};
    // The length may count a terminator, which must not reach the joined text or the UTF-8 result:
    // "iPhone" reported as 7 units has its null at index 6 and is cut to 6. Without a null the
    // whole buffer is kept.
    const auto end = buffer.find(u'\0');
    if (end != std::u16string::npos)
        buffer.resize(end);
    return buffer;
}

// A device is an Apple phone or tablet when its name, manufacturer or description mentions one.
bool isAppleDevice(const std::u16string &friendlyName, const std::u16string &manufacturer, const std::u16string &description)
{
    // The spaces keep a word from forming across two fields, such as "app" followed by "le". One
    // readable field is enough: an empty name with manufacturer "Apple Inc." still matches.
    const std::u16string probe = LowerUnits(friendlyName + u' ' + manufacturer + u' ' + description);
    for (const char16_t *word : {u"apple", u"iphone", u"ipad"}) {
        if (probe.find(word) != std::u16string::npos)
            return true;
    }
    return false;
}

} // namespace

std::vector<protocol::WpdDeviceEntry> WpdListDevices(std::string &error)
{
    error.clear();
    ComApartmentGuard apartment;
    if (!apartment.usable()) {
        error = kApartmentFailureText;
        return {};
    }
    std::unique_ptr<DeviceManager> manager;
    if (HResult hr = CreateDeviceManager(manager); Failed(hr)) {
        error = WpdFailureText("Create PortableDeviceManager", hr);
        return {};
    }
    (void)manager->RefreshDeviceList();

    std::uint32_t count = 0;
    if (HResult hr = manager->GetDevices(nullptr, count); Failed(hr)) {
        error = WpdFailureText("GetDevices", hr);
        return {};
    }
    // No devices is not a failure: the list is empty and so is the error, which is how a caller
    // tells it from the failed returns.
    if (count == 0)
        return {};
    std::vector<std::u16string> ids(count);
    if (HResult hr = manager->GetDevices(ids.data(), count); Failed(hr)) {
        error = WpdFailureText("GetDevices", hr);
        return {};
    }

    std::vector<protocol::WpdDeviceEntry> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::u16string &id = ids[i];
        // A failed read gives an empty string, so the device stays in the list and can still be
        // opened by its id.
        const std::u16string friendlyName = readDeviceText(*manager, &DeviceManager::GetDeviceFriendlyName, id);
        const std::u16string manufacturer = readDeviceText(*manager, &DeviceManager::GetDeviceManufacturer, id);
        const std::u16string description = readDeviceText(*manager, &DeviceManager::GetDeviceDescription, id);
        entries.push_back(protocol::WpdDeviceEntry{WideToUtf8(id), WideToUtf8(friendlyName), WideToUtf8(manufacturer),
                                                   WideToUtf8(description),
                                                   isAppleDevice(friendlyName, manufacturer, description)});
    }
    return entries;
}

} // namespace tarvane::wpd
