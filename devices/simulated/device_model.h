#pragma once

#include "devices/device_backend.h"
#include "devices/simulated/fixture_settings.h"
#include "devices/simulated/storage_tree.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvane::devices::simulated {

// The settings of one simulated device: texts, faults, date overrides. Replaced whole, never changed.
struct DeviceSettings {
    std::u16string id;
    std::string friendlyName;
    std::string manufacturer;
    std::string description;
    SimulatedFaults faults;
    std::unordered_map<std::string, DateOverride> dates;
};

// One simulated device while it exists in this process: its settings, its object tree, the
// identifiers given to its objects (stable for the process, never reused), and what it was asked.
class DeviceModel : public std::enable_shared_from_this<DeviceModel> {
public:
    DeviceModel(std::shared_ptr<const DeviceSettings> settings, std::unique_ptr<StorageTree> storage,
                std::unique_ptr<StorageTree> root);

    [[nodiscard]] std::shared_ptr<const DeviceSettings> settings() const;
    void replaceSettings(std::shared_ptr<const DeviceSettings> settings);
    [[nodiscard]] PresentDevice present() const;
    [[nodiscard]] bool disconnected() const;
    void disconnect();
    [[nodiscard]] SimulatedDeviceStats stats() const;

    [[nodiscard]] HResult open(const PropertyValues &clientInformation, std::unique_ptr<DeviceConnection> &connection);

    // Sessions, as the gphoto2 backend keeps a phone started: an opening joins the device's session, which begins
    // with the first connection and ends kSessionGracePeriod after its last connection has left (or at once, by
    // endIdleSession). A device that changes its settings, is unplugged or leaves the list ends it too.
    static constexpr std::chrono::seconds kSessionGracePeriod{1};
    [[nodiscard]] std::uint64_t joinSession();
    void leaveSession();
    void endIdleSession();
    void endSession();

    // Gives every object of a tree made in code its id up front, in tree order, so that the same
    // device added again has the same ids.
    void assignIds();

    // Object keys: "" the root, "s" + path an object of the storage tree, "r" + path one beside the storage.
    [[nodiscard]] std::u16string objectId(const std::string &key);
    [[nodiscard]] std::optional<std::string> objectKey(const std::u16string &objectId) const;

    // Whether this read of the storage object `path` is one of the first `limit` that time out; counts it.
    [[nodiscard]] bool takeReadTimeout(const std::string &path, std::uint32_t limit);

    StorageTree &storage() { return *m_storage; }
    StorageTree &root() { return *m_root; }

    // Counters kept for stats().
    template<typename Change>
    void record(Change change)
    {
        std::lock_guard lock(m_mutex);
        change(m_stats);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const DeviceSettings> m_settings;
    std::unique_ptr<StorageTree> m_storage;
    std::unique_ptr<StorageTree> m_root;
    std::unordered_map<std::string, std::uint32_t> m_idByKey;
    std::vector<std::string> m_keyById;
    std::unordered_map<std::string, std::uint32_t> m_readTimeoutsTaken; // by storage path
    SimulatedDeviceStats m_stats;
    std::uint64_t m_session = 0; // 0: none
    std::int64_t m_sessionUsers = 0;
    std::chrono::steady_clock::time_point m_idleSince;
};

} // namespace tarvane::devices::simulated
