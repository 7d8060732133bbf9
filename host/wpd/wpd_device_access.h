#pragma once

#include "devices/portable_device.h"
#include "host/wpd/wpd_support.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// Opening a device, preparing access to its content, and walking its object tree.
namespace tarvane::wpd {

inline constexpr std::uint32_t kReadAccess = devices::kGenericRead;
inline constexpr std::uint32_t kReadWriteAccess = devices::kGenericRead | devices::kGenericWrite;

// Sets the client information the layer presents to a device, in its fixed order.
void SetClientInformation(devices::PropertyValues &values, std::uint32_t minorVersion, std::uint32_t desiredAccess);

// Opens a device by its UTF-8 identifier. `device` receives the device object even when the
// opening fails (the caller releases it); a negative result means the device is not open.
[[nodiscard]] HResult WpdOpenDevice(const std::string &deviceId, std::uint32_t desiredAccess,
                                    std::unique_ptr<devices::Device> &device);

struct WpdContentAccess {
    std::unique_ptr<devices::DeviceContent> content;
    std::unique_ptr<devices::DeviceProperties> properties;
    devices::KeyCollection keys;
};

// Content, properties and the key set of an operation; on failure the device is closed and the
// failing call's status returned.
[[nodiscard]] HResult WpdPrepareContentAccess(devices::Device &device, std::initializer_list<devices::PropertyKey> keys,
                                              WpdContentAccess &access);

// One container waiting to have its children listed.
struct WpdWalkEntry {
    std::u16string objectId;
    std::string label; // the container's name, kept only when the walk is asked to
    std::string path;  // "/Internal Storage/DCIM/100APPLE", kept with the labels; "/" is the root
    bool underCameraFolder = false;
    std::int32_t level = 0;
    std::uint64_t number = 0; // unique within one walk; the root is 0
};

// One child read during the walk.
struct WpdWalkChild {
    const std::u16string &objectId;
    const devices::Guid &contentType;
    const std::u16string &name;
    const devices::PropertyValues &values;
    const WpdWalkEntry &parent;
};

struct WpdWalkHooks {
    bool keepLabels = false;
    std::function<void(const WpdWalkChild &)> onChild; // every child read, before the container test
    std::function<void(const WpdWalkChild &)> onFile;  // files at level 1 and deeper
    // Something in `where` could not be read: the container itself could not be listed or its listing
    // broke off (`child` null), or the values of the child `*child` could not be read.
    std::function<void(const WpdWalkEntry &where, const std::u16string *child)> onUnreadable;
    // A container is done with (its children described, or it could not be listed): how many containers are,
    // and how many the walk knows of so far (the root and every container found below it).
    std::function<void(const WpdWalkEntry &folder, std::int64_t listed, std::int64_t found)> onFolderDone;
    // Containers deeper than this are neither listed nor told to onUnreadable: a look at the top of the device.
    std::int32_t deepestLevel = -1; // -1: the whole tree
    // Once set, the walk ends before the next container: what it found is of no more use. Null: never.
    const std::atomic_bool *stop = nullptr;
};

// Walks the whole tree depth first from the root and closes the device at the end. Containers that
// cannot be listed, listings that break off, children whose values cannot be read and containers more than
// 64 levels down are passed over, and told to onUnreadable.
// Returns whether a folder named "dcim" (any case) was found.
bool WpdObjectWalk(devices::Device &device, WpdContentAccess &access, const WpdWalkHooks &hooks);

// "/" + "Internal Storage" -> "/Internal Storage"; "/Internal Storage" + "DCIM" -> "/Internal Storage/DCIM".
[[nodiscard]] std::string WpdChildPath(const std::string &parent, const std::string &name);

// An object's name from its values: the original file name, else the object name; empty when it has neither.
[[nodiscard]] std::u16string WpdObjectName(const devices::PropertyValues &values);

// The name of an object whose values the walk could not read: the device is asked for the name alone; when
// that fails too, WpdNameFromObjectId.
[[nodiscard]] std::string WpdNameOfUnreadable(devices::DeviceProperties &properties, const std::u16string &objectId);

// A name made from the object id alone: its last "/"-part when it has one (libgphoto2's ids are camera paths,
// "/store_00010001/DCIM/100APPLE/IMG_0774.HEIC"), else "(object <id>)".
[[nodiscard]] std::string WpdNameFromObjectId(std::u16string_view objectId);

// Closes an open device when the operation leaves, on every path.
class DeviceCloser {
public:
    explicit DeviceCloser(devices::Device *device) : m_device(device) {}
    ~DeviceCloser()
    {
        if (m_device)
            m_device->Close();
    }
    DeviceCloser(const DeviceCloser &) = delete;
    DeviceCloser &operator=(const DeviceCloser &) = delete;

private:
    devices::Device *m_device;
};

} // namespace tarvane::wpd
