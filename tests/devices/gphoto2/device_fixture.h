#pragma once

// Plugging the same small phone into either backend, and reading it back through the platform API.
#include "devices/gphoto2/camera_discovery.h"
#include "devices/ole_date.h"
#include "devices/portable_device.h"
#include "devices/simulated/simulated_devices.h"
#include "devices/unicode.h"
#include "tests/devices/read_object.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvane::devices::test {

struct FixtureFile {
    std::string path; // below the storage
    std::string bytes;
};

// The phone every backend is given: a few names of each media kind the Directory Browse driver
// lists, a file spanning several 1 MiB chunks, and an empty one.
inline std::vector<FixtureFile> SamplePhone()
{
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 31 + i / 4096) % 251);
    return {{"DCIM/100APPLE/IMG_0001.JPG", big},
            {"DCIM/100APPLE/IMG_0002.PNG", "png bytes"},
            {"DCIM/101APPLE/IMG_0003.MOV", std::string(70000, 'm')},
            {"DCIM/101APPLE/IMG_0004.MP4", ""}};
}

// 2024-03-09 14:05:07 in the local zone: the time the sample files carry.
inline SystemTime SampleTime() { return {2024, 3, 9, 14, 5, 7}; }

inline OleDate SampleDate()
{
    double days = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(SampleTime(), days));
    return OleDate{days};
}

inline std::time_t SampleTimeT()
{
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 9;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// One backend under test: plugs a phone in and pulls it out again.
class PluggedPhone {
public:
    virtual ~PluggedPhone() = default;
    [[nodiscard]] virtual std::u16string id() const = 0;
    virtual void unplug() = 0;
};

struct BackendCase {
    std::string name;
    friend void PrintTo(const BackendCase &backend, std::ostream *out) { *out << backend.name; }
    // Plugs in a phone holding `files`; with readOnly the phone reports its files as not deletable.
    std::function<std::unique_ptr<PluggedPhone>(const std::vector<FixtureFile> &, bool readOnly)> plugIn;
    std::uint32_t advisedBufferSize;
    // Why the backend cannot run in this process, or nothing when it can.
    std::function<std::optional<std::string>()> unavailable = [] { return std::nullopt; };
    // What the device itself cannot do, and so not expected of it.
    bool marksFilesReadOnly = true;      // false: it reports every file as deletable
    bool deletionOutlivesSession = true; // false: it forgets deletions when the session ends
    std::set<std::string> undeliverable = {}; // files it lists but refuses to send
    // true: it makes a preview of each picture it can decode (the simulated phone); false: its previews are what
    // libgphoto2 gives, the thumbnail a JPEG carries in its EXIF data, and it has none of other files.
    bool makesPreviews = false;
};

// The backends this test program checks the expectations against.
std::vector<BackendCase> BackendsUnderTest();

class SimulatedPhone final : public PluggedPhone {
public:
    SimulatedPhone(const std::vector<FixtureFile> &files, bool readOnly)
    {
        simulated::SimulatedDevice device;
        device.id = "backend-expectations-phone";
        for (const auto &file : files) {
            simulated::SimulatedFile simulatedFile;
            simulatedFile.path = file.path;
            simulatedFile.bytes = file.bytes;
            simulatedFile.created = SampleDate();
            simulatedFile.modified = SampleDate();
            device.files.push_back(simulatedFile);
        }
        device.faults.canDelete = !readOnly;
        m_id = simulated::SimulatedDevices::add(device);
    }
    ~SimulatedPhone() override { unplug(); }
    std::u16string id() const override { return Utf8ToUtf16(m_id); }
    void unplug() override { simulated::SimulatedDevices::remove(m_id); }

private:
    std::string m_id;
};

// libgphoto2's "Directory Browse" driver on a temporary folder.
class DirectoryCamera final : public PluggedPhone {
public:
    DirectoryCamera(const std::vector<FixtureFile> &files, bool readOnly)
    {
        EXPECT_TRUE(m_folder.isValid());
        const std::filesystem::path root = folder();
        for (const auto &file : files) {
            const auto path = root / file.path;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << file.bytes;
            const std::time_t time = SampleTimeT();
            const struct timespec times[2] = {{time, 0}, {time, 0}};
            EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            if (readOnly)
                std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
        }
        gphoto2::AddedCameras::add(address());
    }
    ~DirectoryCamera() override { gphoto2::AddedCameras::remove(address()); }
    std::u16string id() const override { return gphoto2::DeviceIdOf(address()); }
    void unplug() override { std::filesystem::remove_all(folder()); }
    [[nodiscard]] std::filesystem::path folder() const { return m_folder.path().toStdString(); }
    [[nodiscard]] gphoto2::CameraAddress address() const { return {"Directory Browse", "disk:" + folder().string()}; }

private:
    QTemporaryDir m_folder;
};

// Opened devices and the reads the expectations need.
class DeviceReader {
public:
    HResult open(const std::u16string &id, std::uint32_t access = kGenericRead)
    {
        EXPECT_EQ(CreateDevice(m_device), hr::kOk);
        PropertyValues client;
        (void)client.SetUnsignedIntegerValue(PropertyKey::ClientDesiredAccess, access);
        const HResult opened = m_device->Open(id, client);
        if (Succeeded(opened)) {
            EXPECT_EQ(m_device->Content(m_content), hr::kOk);
        }
        return opened;
    }
    void close() { m_device->Close(); }
    Device &device() { return *m_device; }
    DeviceContent &content() { return *m_content; }

    HResult children(const std::u16string &parent, std::vector<std::u16string> &ids)
    {
        std::unique_ptr<ObjectIdEnumerator> enumerator;
        if (HResult hr = m_content->EnumObjects(0, parent, enumerator); Failed(hr))
            return hr;
        std::vector<std::u16string> slots(3); // small batches: the hand-over between them is exercised
        for (;;) {
            std::uint32_t fetched = 0;
            const HResult hr = enumerator->Next(3, slots.data(), fetched);
            ids.insert(ids.end(), slots.begin(), slots.begin() + fetched);
            if (hr != hr::kOk)
                return hr;
        }
    }

    HResult values(const std::u16string &objectId, std::unique_ptr<PropertyValues> &values)
    {
        std::unique_ptr<DeviceProperties> properties;
        EXPECT_EQ(m_content->Properties(properties), hr::kOk);
        KeyCollection keys;
        for (PropertyKey key : {PropertyKey::ObjectName, PropertyKey::OriginalFileName, PropertyKey::ContentType,
                                PropertyKey::Size, PropertyKey::DateCreated, PropertyKey::DateModified, PropertyKey::CanDelete})
            (void)keys.Add(key);
        return properties->GetValues(objectId, keys, values);
    }

    std::u16string name(const std::u16string &objectId)
    {
        std::unique_ptr<PropertyValues> found;
        std::u16string text;
        if (Succeeded(values(objectId, found)))
            (void)found->GetStringValue(PropertyKey::ObjectName, text);
        return text;
    }

    bool isFolder(const std::u16string &objectId)
    {
        std::unique_ptr<PropertyValues> found;
        Guid type;
        return Succeeded(values(objectId, found)) && Succeeded(found->GetGuidValue(PropertyKey::ContentType, type)) &&
               type == content_type::kFolder;
    }

    // Path (by names, below the storage) -> object id, for every object below the one storage.
    std::map<std::string, std::u16string> objectsByPath()
    {
        std::map<std::string, std::u16string> result;
        std::vector<std::u16string> storages;
        EXPECT_EQ(children(u"DEVICE", storages), hr::kFalse);
        if (storages.size() != 1)
            return result;
        std::vector<std::pair<std::u16string, std::string>> work{{storages[0], ""}};
        while (!work.empty()) {
            auto [id, path] = work.back();
            work.pop_back();
            std::vector<std::u16string> ids;
            EXPECT_EQ(children(id, ids), hr::kFalse);
            for (const auto &child : ids) {
                const std::string childPath = (path.empty() ? "" : path + "/") + Utf16ToUtf8(name(child));
                result[childPath] = child;
                if (isFolder(child))
                    work.emplace_back(child, childPath);
            }
        }
        return result;
    }

    // The whole object read in chunks of `chunk` bytes; the status that ended it.
    std::string readAll(const std::u16string &objectId, std::uint32_t chunk, HResult &status, std::uint32_t *advised = nullptr)
    {
        return readObject(*m_content, objectId, chunk, status, advised);
    }

private:
    std::unique_ptr<Device> m_device;
    std::unique_ptr<DeviceContent> m_content;
};

inline std::vector<std::u16string> ListedDevices()
{
    std::unique_ptr<DeviceManager> manager;
    EXPECT_EQ(CreateDeviceManager(manager), hr::kOk);
    std::uint32_t count = 0;
    EXPECT_EQ(manager->GetDevices(nullptr, count), hr::kOk);
    std::vector<std::u16string> ids(count);
    EXPECT_EQ(manager->GetDevices(ids.data(), count), hr::kOk);
    ids.resize(count);
    return ids;
}

} // namespace tarvane::devices::test
