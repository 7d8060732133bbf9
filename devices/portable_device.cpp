/*
 * Turns portable-device calls into calls on the backend that owns the device. A DeviceManager
 * holds a snapshot of what the backends listed; Device::Open asks the owning backend for a
 * connection and wraps it in a ClosableConnection. DeviceContent, DeviceProperties and
 * DeviceResources share that one wrapper, so Device::Close makes them all refuse further calls at
 * once. The apartment entries and the factories first let the backends name a fault, which is then
 * returned in place of the work.
 */
#include "devices/portable_device.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace tarvane::devices {
namespace {

// One thread's apartment. entries counts the successful entries, the first included, and is 0
// exactly while kind is None.
struct ApartmentState {
    ApartmentKind kind = ApartmentKind::None;
    int entries = 0;
};
thread_local ApartmentState t_apartment;

// The first backend, in list order, that names a fault for this step decides; the ones after it
// are not asked.
std::optional<HResult> platformFault(PlatformStep step)
{
    for (DeviceBackend *backend : DeviceBackends()) {
        if (auto fault = backend->platformFault(step))
            return fault;
    }
    return std::nullopt;
}

HResult enterApartment(ApartmentKind kind)
{
    // Asked before t_apartment is touched, so an entry that fails here leaves nothing to undo.
    if (auto fault = platformFault(PlatformStep::EnterApartment))
        return *fault;
    if (t_apartment.kind == ApartmentKind::None) {
        t_apartment = ApartmentState{kind, 1};
        return hr::kOk;
    }
    // A refused entry is not counted. Leaving after it would take away an entry that another
    // caller on this thread still relies on.
    if (t_apartment.kind != kind)
        return hr::kChangedMode;
    // Two entries of one kind return kOk and then kFalse with entries at 2; the apartment lasts
    // until the second LeaveApartment.
    ++t_apartment.entries;
    return hr::kFalse;
}

// Serves both halves of a two-call read. Lengths are in char16_t units and include the terminating
// null; a text the device did not give fails before length is changed.
HResult readText(const std::optional<std::u16string> &text, char16_t *buffer, std::uint32_t &length)
{
    if (!text)
        return hr::kNotFound;
    const auto needed = static_cast<std::uint32_t>(text->size() + 1);
    if (!buffer) {
        length = needed;
        return hr::kOk;
    }
    // For the text "Cam" needed is 4: a buffer of 3 gets nothing written, and length becomes 4 so
    // that the caller can try again.
    if (length < needed) {
        length = needed;
        return HResultFromWin32(122); // ERROR_INSUFFICIENT_BUFFER
    }
    std::copy(text->begin(), text->end(), buffer);
    buffer[text->size()] = u'\0';
    return hr::kOk;
}

} // namespace

// Content, properties and resources share the connection; after Close they fail as a closed device does.
class ClosableConnection final : public DeviceConnection {
public:
    explicit ClosableConnection(std::unique_ptr<DeviceConnection> inner) : m_inner(std::move(inner)) {}
    HResult interfaceStatus(DeviceInterface which) override
    {
        return m_closed ? hr::kDeviceNotOpen : m_inner->interfaceStatus(which);
    }
    HResult enumerateChildren(const std::u16string &parentId, std::unique_ptr<ObjectIdEnumerator> &enumerator) override
    {
        // An enumerator or stream is the inner connection's own object, not wrapped: m_closed
        // stops new ones from being opened, not calls on those already handed out.
        return m_closed ? hr::kDeviceNotOpen : m_inner->enumerateChildren(parentId, enumerator);
    }
    HResult getValues(const std::u16string &objectId, const KeyCollection &keys, PropertyValues &values) override
    {
        return m_closed ? hr::kDeviceNotOpen : m_inner->getValues(objectId, keys, values);
    }
    HResult openStream(const std::u16string &objectId, std::uint32_t &optimalBufferSize,
                       std::unique_ptr<ObjectStream> &stream) override
    {
        return m_closed ? hr::kDeviceNotOpen : m_inner->openStream(objectId, optimalBufferSize, stream);
    }
    HResult openThumbnail(const std::u16string &objectId, std::unique_ptr<ObjectStream> &stream) override
    {
        return m_closed ? hr::kDeviceNotOpen : m_inner->openThumbnail(objectId, stream);
    }
    HResult deleteObject(const std::u16string &objectId) override
    {
        return m_closed ? hr::kDeviceNotOpen : m_inner->deleteObject(objectId);
    }
    void close() override
    {
        // The exchange lets only the first close through, however many times or from however many
        // threads it is called.
        if (!m_closed.exchange(true))
            m_inner->close();
    }
    std::uint64_t sessionNumber() const override { return m_closed ? 0 : m_inner->sessionNumber(); }

private:
    std::unique_ptr<DeviceConnection> m_inner;
    // Atomic because the objects sharing the connection may be used on different threads. It does
    // not wait for a call that has already passed the check.
    std::atomic_bool m_closed = false;
};

HResult EnterMultithreadedApartment() { return enterApartment(ApartmentKind::Multithreaded); }
HResult EnterSingleThreadedApartment() { return enterApartment(ApartmentKind::SingleThreaded); }

void LeaveApartment()
{
    // An extra leave, with no entry outstanding, does nothing; the count cannot fall below 0.
    if (t_apartment.entries > 0 && --t_apartment.entries == 0)
        t_apartment.kind = ApartmentKind::None;
}

ApartmentKind CurrentApartment() { return t_apartment.kind; }

HResult CreateDeviceManager(std::unique_ptr<DeviceManager> &manager)
{
    if (auto fault = platformFault(PlatformStep::CreateDeviceManager))
        return *fault;
    // The nothrow form gives null instead of an exception, so running out of memory becomes an
    // HResult. The constructor is private and open to this friend, which std::make_unique is not.
    manager.reset(new (std::nothrow) DeviceManager());
    if (!manager)
        return hr::kOutOfMemory;
    (void)manager->RefreshDeviceList();
    // A listing that failed does not fail the creation: RefreshDeviceList keeps its status in
    // m_listStatus, and GetDevices returns it.
    return hr::kOk;
}

HResult CreatePropertyValues(std::unique_ptr<PropertyValues> &values)
{
    if (auto fault = platformFault(PlatformStep::CreateClientValues))
        return *fault;
    values = std::make_unique<PropertyValues>();
    return hr::kOk;
}

HResult CreateDevice(std::unique_ptr<Device> &device)
{
    if (auto fault = platformFault(PlatformStep::CreateDevice))
        return *fault;
    device.reset(new (std::nothrow) Device());
    return device ? hr::kOk : hr::kOutOfMemory;
}

// Builds the new list aside and replaces the old one only when every backend has answered.
HResult DeviceManager::RefreshDeviceList()
{
    std::vector<PresentDevice> devices;
    for (DeviceBackend *backend : DeviceBackends()) {
        std::vector<PresentDevice> present;
        // One failing backend empties the whole list, including devices other backends had just
        // reported. Lookups by identifier then give hr::kNotConnected until a refresh succeeds.
        if (const HResult status = backend->presentDevices(present); Failed(status)) {
            m_devices.clear();
            m_listStatus = status;
            return status;
        }
        devices.insert(devices.end(), std::make_move_iterator(present.begin()), std::make_move_iterator(present.end()));
    }
    m_devices = std::move(devices);
    m_listStatus = hr::kOk;
    return hr::kOk;
}

HResult DeviceManager::GetDevices(std::u16string *ids, std::uint32_t &count) const
{
    if (Failed(m_listStatus))
        return m_listStatus;
    const auto available = static_cast<std::uint32_t>(m_devices.size());
    if (!ids) {
        count = available;
        return hr::kOk;
    }
    // With three devices, room for ten lowers count to 3; room for two fills two and still returns
    // kOk, so the caller learns the total only from the call with ids null.
    count = std::min(count, available);
    for (std::uint32_t i = 0; i < count; ++i)
        ids[i] = m_devices[i].id;
    return hr::kOk;
}

// The pointer leads into m_devices and is valid only until the next refresh.
const PresentDevice *DeviceManager::find(const std::u16string &deviceId) const
{
    auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const PresentDevice &d) { return d.id == deviceId; });
    return it == m_devices.end() ? nullptr : &*it;
}

HResult DeviceManager::GetDeviceFriendlyName(const std::u16string &deviceId, char16_t *buffer, std::uint32_t &length) const
{
    // An identifier missing from the list gives hr::kNotConnected, while a listed device without
    // this text gives hr::kNotFound from readText.
    const PresentDevice *device = find(deviceId);
    return device ? readText(device->friendlyName, buffer, length) : hr::kNotConnected;
}

HResult DeviceManager::GetDeviceManufacturer(const std::u16string &deviceId, char16_t *buffer, std::uint32_t &length) const
{
    const PresentDevice *device = find(deviceId);
    return device ? readText(device->manufacturer, buffer, length) : hr::kNotConnected;
}

HResult DeviceManager::GetDeviceDescription(const std::u16string &deviceId, char16_t *buffer, std::uint32_t &length) const
{
    const PresentDevice *device = find(deviceId);
    return device ? readText(device->description, buffer, length) : hr::kNotConnected;
}

Device::~Device() = default;

HResult Device::Open(const std::u16string &deviceId, const PropertyValues &clientInformation)
{
    // Close keeps m_connection, so a closed device cannot be opened again either. After a failed
    // Open it is still null and another attempt is allowed.
    if (m_connection)
        return hr::kUnexpected; // a device object opens once
    DeviceBackend *backend = BackendOwning(deviceId);
    if (!backend)
        return hr::kNotConnected;
    std::unique_ptr<DeviceConnection> connection;
    const HResult result = backend->open(deviceId, clientInformation, connection);
    if (Failed(result))
        return result;
    // A backend may report success and yet give no connection; wrapping null would crash at the
    // first call made through it.
    if (!connection)
        return hr::kUnexpected;
    // Set last, once nothing can fail any more; result is returned as it came, so a success code
    // other than kOk reaches the caller.
    m_connection = std::make_shared<ClosableConnection>(std::move(connection));
    return result;
}

HResult Device::Content(std::unique_ptr<DeviceContent> &content)
{
    if (!m_connection)
        return hr::kDeviceNotOpen;
    const HResult status = m_connection->interfaceStatus(DeviceInterface::Content);
    if (Failed(status))
        return status;
    // The content shares ownership, so the connection outlives this Device for as long as any
    // object obtained from it does.
    content.reset(new DeviceContent(m_connection));
    return hr::kOk;
}

std::uint64_t Device::Session() const { return m_connection ? m_connection->sessionNumber() : 0; }

HResult Device::Close()
{
    if (!m_connection)
        return hr::kOk;
    // The wrapper stays in place, so that later calls get hr::kDeviceNotOpen from it; a second
    // Close is harmless.
    m_connection->close();
    return hr::kOk;
}

HResult DeviceContent::EnumObjects(std::uint32_t flags, const std::u16string &parentId,
                                   std::unique_ptr<ObjectIdEnumerator> &enumerator)
{
    if (flags != 0)
        return hr::kInvalidArgument;
    return m_connection->enumerateChildren(parentId, enumerator);
}

HResult DeviceContent::Properties(std::unique_ptr<DeviceProperties> &properties)
{
    const HResult status = m_connection->interfaceStatus(DeviceInterface::Properties);
    if (Failed(status))
        return status;
    properties.reset(new DeviceProperties(m_connection));
    return hr::kOk;
}

HResult DeviceContent::Transfer(std::unique_ptr<DeviceResources> &resources)
{
    const HResult status = m_connection->interfaceStatus(DeviceInterface::Resources);
    if (Failed(status))
        return status;
    resources.reset(new DeviceResources(m_connection));
    return hr::kOk;
}

// Tries every object even after a failure and folds the outcomes into one code; an empty list
// gives kOk.
HResult DeviceContent::Delete(std::uint32_t options, const std::vector<std::u16string> &objectIds)
{
    if (options != kDeleteNoRecursion)
        return hr::kInvalidArgument;
    HResult result = hr::kOk;
    // The outcomes kOk, kFalse, a failure and kOk return the failure. Of several failures the last
    // is returned, of several other success codes the first.
    for (const auto &objectId : objectIds) {
        const HResult one = m_connection->deleteObject(objectId);
        // A failure wins; a success code other than S_OK (the object was kept) is passed on too.
        if (Failed(one) || (one != hr::kOk && result == hr::kOk))
            result = one;
    }
    return result;
}

HResult DeviceProperties::GetValues(const std::u16string &objectId, const KeyCollection &keys,
                                    std::unique_ptr<PropertyValues> &values)
{
    // Filled aside, so that on failure the caller's values stay as they were instead of half read.
    auto result = std::make_unique<PropertyValues>();
    const HResult status = m_connection->getValues(objectId, keys, *result);
    if (Failed(status))
        return status;
    values = std::move(result);
    return status;
}

HResult DeviceResources::GetStream(const std::u16string &objectId, ResourceKey resource, StorageMode,
                                   std::uint32_t &optimalBufferSize, std::unique_ptr<ObjectStream> &stream)
{
    // openThumbnail advises no buffer size, so the fixed one is given, even when the call then
    // fails.
    if (resource == ResourceKey::Thumbnail) {
        optimalBufferSize = kThumbnailBufferSize;
        return m_connection->openThumbnail(objectId, stream);
    }
    return m_connection->openStream(objectId, optimalBufferSize, stream);
}

} // namespace tarvane::devices
