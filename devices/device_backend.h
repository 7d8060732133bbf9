#pragma once

#include "devices/device_holder.h"
#include "devices/hresult.h"
#include "devices/property_values.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a device backend (simulated, gphoto2, ...) implements. The portable-device API in
// portable_device.h routes every call to the backend that owns the device.
namespace tarvane::devices {

// One device present now, with its three texts; a text that cannot be read is nullopt.
struct PresentDevice {
    std::u16string id;
    std::optional<std::u16string> friendlyName;
    std::optional<std::u16string> manufacturer;
    std::optional<std::u16string> description;
};

// Identifiers of one container's children, delivered in batches.
class ObjectIdEnumerator {
public:
    virtual ~ObjectIdEnumerator() = default;
    // Fills up to `requested` identifiers into ids[0..fetched). S_OK when all requested were delivered,
    // S_FALSE when fewer (the listing is over), a failure when the listing broke off.
    [[nodiscard]] virtual HResult Next(std::uint32_t requested, std::u16string *ids, std::uint32_t &fetched) = 0;
};

// The data of one object, read from its start.
class ObjectStream {
public:
    virtual ~ObjectStream() = default;
    // Reads up to `size` bytes; `read` 0 with S_OK means the end of the object.
    [[nodiscard]] virtual HResult Read(void *buffer, std::uint32_t size, std::uint32_t &read) = 0;
    // Whether the device has sent the whole object and what is left to read comes from a copy on this
    // computer: the device may serve another request meanwhile. Never true for a stream that reads the device.
    [[nodiscard]] virtual bool DeviceFinished() const { return false; }
};

// The interfaces obtained from an open device; a backend may refuse each with its own status.
enum class DeviceInterface { Content, Properties, Resources };

// One open connection to a device. "DEVICE" is the root object's identifier.
class DeviceConnection {
public:
    virtual ~DeviceConnection() = default;
    [[nodiscard]] virtual HResult interfaceStatus(DeviceInterface) { return hr::kOk; }
    [[nodiscard]] virtual HResult enumerateChildren(const std::u16string &parentId,
                                                    std::unique_ptr<ObjectIdEnumerator> &enumerator) = 0;
    [[nodiscard]] virtual HResult getValues(const std::u16string &objectId, const KeyCollection &keys,
                                            PropertyValues &values) = 0;
    [[nodiscard]] virtual HResult openStream(const std::u16string &objectId, std::uint32_t &optimalBufferSize,
                                             std::unique_ptr<ObjectStream> &stream) = 0;
    // The object's thumbnail, a small JPEG or PNG picture, or ERROR_NOT_SUPPORTED when it has none. A backend
    // that keeps no thumbnails has none of any object. On Windows this is the WPD_RESOURCE_THUMBNAIL resource:
    // a backend there first looks for that key among the object's supported resources
    // (IPortableDeviceResources::GetSupportedResources) and answers ERROR_NOT_SUPPORTED without it, because
    // devices differ in what GetStream fails with for a resource an object lacks; otherwise it opens the stream
    // with GetStream(objectId, WPD_RESOURCE_THUMBNAIL, STGM_READ, ...) and passes its failures on.
    [[nodiscard]] virtual HResult openThumbnail(const std::u16string &, std::unique_ptr<ObjectStream> &)
    {
        return hr::kNotSupported;
    }
    [[nodiscard]] virtual HResult deleteObject(const std::u16string &objectId) = 0;
    virtual void close() = 0;
    // The device session this connection uses (see Device::Session); 0 when the backend keeps none.
    [[nodiscard]] virtual std::uint64_t sessionNumber() const { return 0; }
};

// Platform steps that happen before any device is named; a backend may simulate their failure.
enum class PlatformStep { EnterApartment, CreateDeviceManager, CreateClientValues, CreateDevice };

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    [[nodiscard]] virtual const char *name() const = 0;
    // The devices of this backend present now, appended to `devices`. A failure fails the whole listing.
    [[nodiscard]] virtual HResult presentDevices(std::vector<PresentDevice> &devices) = 0;
    [[nodiscard]] virtual bool ownsDevice(const std::u16string &deviceId) = 0;
    // Opens a device this backend owns. clientInformation holds the client keys of PropertyKey.
    [[nodiscard]] virtual HResult open(const std::u16string &deviceId, const PropertyValues &clientInformation,
                                       std::unique_ptr<DeviceConnection> &connection) = 0;
    // A failure this backend imposes on a platform step, if any.
    [[nodiscard]] virtual std::optional<HResult> platformFault(PlatformStep) { return std::nullopt; }
    // Lets go of every device no connection uses now (a phone kept claimed between copies, say).
    virtual void closeIdle() {}
    // How the device is reached, who holds it when opening it failed as busy, and asking that holder to
    // let go (see device_holder.h). A backend that cannot tell knows no route, no holder, nothing to release.
    [[nodiscard]] virtual DeviceRoute route(const std::u16string &) { return {}; }
    [[nodiscard]] virtual DeviceHolder holder(const std::u16string &) { return {}; }
    [[nodiscard]] virtual HResult releaseHolder(const std::u16string &, std::string &) { return hr::kOk; }
};

// Every backend of this build, in the fixed order in which their devices are listed.
[[nodiscard]] const std::vector<DeviceBackend *> &DeviceBackends();
// The backend whose device this is, or null.
[[nodiscard]] DeviceBackend *BackendOwning(const std::u16string &deviceId);

// At the end of the program: every backend lets go of the devices no connection uses. A device still in
// a call on a worker thread stays claimed until the process ends; the device layer outlives that call.
void CloseIdleDevices();

} // namespace tarvane::devices
