#pragma once

#include "devices/device_backend.h"
#include "devices/hresult.h"
#include "devices/property_values.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The portable-device platform: a device manager that lists devices, a device opened with client
// information, its content (objects, property values, resource streams, deletion), and the apartment
// a thread enters before using any of it. Every call returns an HResult; texts are UTF-16.
namespace tarvane::devices {

// Apartments: a thread enters one before it uses devices and leaves it once per successful entry.
// S_OK on first entry, S_FALSE when the thread already is in the same kind of apartment,
// hr::kChangedMode when it is in the other kind (the thread stays there; do not leave).
[[nodiscard]] HResult EnterMultithreadedApartment();
[[nodiscard]] HResult EnterSingleThreadedApartment();
void LeaveApartment();
enum class ApartmentKind { None, SingleThreaded, Multithreaded };
[[nodiscard]] ApartmentKind CurrentApartment();

class DeviceManager;
class Device;
class DeviceContent;

// Factories of the platform objects; each may fail as object creation can.
[[nodiscard]] HResult CreateDeviceManager(std::unique_ptr<DeviceManager> &manager);
[[nodiscard]] HResult CreatePropertyValues(std::unique_ptr<PropertyValues> &values);
[[nodiscard]] HResult CreateDevice(std::unique_ptr<Device> &device);

// Lists the devices of every backend, in backend order, as they were when created or last refreshed.
class DeviceManager {
public:
    HResult RefreshDeviceList();
    // With ids null: count = number of devices. Otherwise fills up to count identifiers and lowers count.
    [[nodiscard]] HResult GetDevices(std::u16string *ids, std::uint32_t &count) const;
    // Two-call reads: with buffer null, length = characters needed including the terminating null;
    // then a buffer of that length receives the text and its null.
    [[nodiscard]] HResult GetDeviceFriendlyName(const std::u16string &deviceId, char16_t *buffer, std::uint32_t &length) const;
    [[nodiscard]] HResult GetDeviceManufacturer(const std::u16string &deviceId, char16_t *buffer, std::uint32_t &length) const;
    [[nodiscard]] HResult GetDeviceDescription(const std::u16string &deviceId, char16_t *buffer, std::uint32_t &length) const;

private:
    friend HResult CreateDeviceManager(std::unique_ptr<DeviceManager> &);
    DeviceManager() = default;
    const PresentDevice *find(const std::u16string &deviceId) const;
    std::vector<PresentDevice> m_devices;
    HResult m_listStatus = hr::kOk; // a backend that could not list makes GetDevices fail
};

// One device, opened by identifier. Content obtained from it stays usable until Close.
class Device {
public:
    ~Device();
    [[nodiscard]] HResult Open(const std::u16string &deviceId, const PropertyValues &clientInformation);
    [[nodiscard]] HResult Content(std::unique_ptr<DeviceContent> &content);
    HResult Close();
    // The session through which the open device is reached. Connections that give the same nonzero number
    // reach the device through one unbroken claim on it (a phone kept started between operations): it was not
    // let go, unplugged or swapped for another in between. 0 when the device is not open, or its backend keeps
    // no sessions. Not part of the Windows service: a backend there gives 0.
    [[nodiscard]] std::uint64_t Session() const;

private:
    friend HResult CreateDevice(std::unique_ptr<Device> &);
    Device() = default;
    std::shared_ptr<DeviceConnection> m_connection;
};

class DeviceProperties;
class DeviceResources;

inline constexpr std::uint32_t kDeleteNoRecursion = 0;

class DeviceContent {
public:
    // flags must be 0; no filter is supported.
    [[nodiscard]] HResult EnumObjects(std::uint32_t flags, const std::u16string &parentId,
                                      std::unique_ptr<ObjectIdEnumerator> &enumerator);
    [[nodiscard]] HResult Properties(std::unique_ptr<DeviceProperties> &properties);
    [[nodiscard]] HResult Transfer(std::unique_ptr<DeviceResources> &resources);
    [[nodiscard]] HResult Delete(std::uint32_t options, const std::vector<std::u16string> &objectIds);

private:
    friend class Device;
    explicit DeviceContent(std::shared_ptr<DeviceConnection> connection) : m_connection(std::move(connection)) {}
    std::shared_ptr<DeviceConnection> m_connection;
};

class DeviceProperties {
public:
    [[nodiscard]] HResult GetValues(const std::u16string &objectId, const KeyCollection &keys,
                                    std::unique_ptr<PropertyValues> &values);

private:
    friend class DeviceContent;
    explicit DeviceProperties(std::shared_ptr<DeviceConnection> connection) : m_connection(std::move(connection)) {}
    std::shared_ptr<DeviceConnection> m_connection;
};

enum class StorageMode { Read };

// Which of an object's resources a stream reads (WPD_RESOURCE_DEFAULT, WPD_RESOURCE_THUMBNAIL).
enum class ResourceKey {
    Default,   // the object's data: the file itself
    Thumbnail, // the small picture the device keeps of it, JPEG or PNG
};

// The buffer size advised for reading a thumbnail: every backend here holds it whole before it hands it over.
inline constexpr std::uint32_t kThumbnailBufferSize = 64 * 1024;

class DeviceResources {
public:
    // One resource of the object, with the buffer size the device advises for reading it. An object without a
    // thumbnail (a folder, a file the device keeps none of) fails ResourceKey::Thumbnail with ERROR_NOT_SUPPORTED.
    [[nodiscard]] HResult GetStream(const std::u16string &objectId, ResourceKey resource, StorageMode mode,
                                    std::uint32_t &optimalBufferSize, std::unique_ptr<ObjectStream> &stream);

private:
    friend class DeviceContent;
    explicit DeviceResources(std::shared_ptr<DeviceConnection> connection) : m_connection(std::move(connection)) {}
    std::shared_ptr<DeviceConnection> m_connection;
};

} // namespace tarvane::devices
