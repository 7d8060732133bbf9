#pragma once

#include "devices/device_backend.h"
#include "devices/gphoto2/camera_session.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One open connection to a camera, seen as a portable device: the root "DEVICE"; below it each
// storage as a functional object; below those folders and files. Every object but the root is
// identified by its camera path ("/store_00010001/DCIM/100APPLE/IMG_0001.JPG"), so identifiers
// stay the same across connections.
namespace tarvane::devices::gphoto2 {

inline constexpr std::uint32_t kAdvisedBufferSize = 1024 * 1024;

class CameraConnection final : public DeviceConnection {
public:
    CameraConnection(std::u16string deviceId, std::shared_ptr<CameraSession> session, std::uint32_t desiredAccess,
                     std::u16string deviceName);

    HResult enumerateChildren(const std::u16string &parentId, std::unique_ptr<ObjectIdEnumerator> &enumerator) override;
    HResult getValues(const std::u16string &objectId, const KeyCollection &keys, PropertyValues &values) override;
    HResult openStream(const std::u16string &objectId, std::uint32_t &optimalBufferSize,
                       std::unique_ptr<ObjectStream> &stream) override;
    // libgphoto2's preview of the file (GP_FILE_TYPE_PREVIEW): a PTP device's thumbnail of it, or for a driver
    // without previews the thumbnail in the file's EXIF data, which libgphoto2 looks for itself.
    HResult openThumbnail(const std::u16string &objectId, std::unique_ptr<ObjectStream> &stream) override;
    HResult deleteObject(const std::u16string &objectId) override;
    void close() override { m_lease.release(); }
    std::uint64_t sessionNumber() const override;

private:
    struct Storage {
        std::string path;
        std::u16string name;
        bool readOnly = false; // its files may not be deleted, whatever their own protection says
    };
    enum class Kind { Storage, Folder, File };

    HResult storages(const std::vector<Storage> *&result);
    // Whether the storage holding `path` refuses deletion, asking the device again when `fresh`.
    bool onReadOnlyStorage(const std::string &path, bool fresh = false);
    HResult deletionRefusal(const std::string &path, bool fresh);
    HResult kindOf(const std::string &path, Kind &kind);
    HResult fileInfo(const std::string &path, CameraFileInfo &info);
    HResult children(const std::string &path, std::vector<std::u16string> &ids);

    SessionLease m_lease;
    std::u16string m_deviceName;
    std::uint32_t m_desiredAccess;
    std::mutex m_mutex; // guards the two caches below
    std::optional<std::vector<Storage>> m_storages;
    std::map<std::string, Kind> m_kinds; // objects seen in listings
};

} // namespace tarvane::devices::gphoto2
