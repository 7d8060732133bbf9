#pragma once

#include "devices/simulated/simulated_devices.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace tarvane::devices::simulated {

// A device.json date override. An absent field keeps the file's modification time; a present
// nullopt means the device gives no such date.
struct DateOverride {
    std::optional<std::optional<PropertyValue>> created;
    std::optional<std::optional<PropertyValue>> modified;
};

// What a fixture folder's device.json says; every key is optional.
struct FixtureSettings {
    std::optional<std::string> id;
    std::string friendlyName = "Simulated iPhone";
    std::string manufacturer = "Apple Inc.";
    std::string description = "Apple iPhone";
    std::unordered_map<std::string, DateOverride> dates; // by path below storage/
    SimulatedFaults faults;
};

// Reads <folder>/device.json (defaults when there is none). Throws std::runtime_error with a text
// that starts with the file's path when it cannot be read, is not JSON, or has an unknown key or a
// value of the wrong kind.
[[nodiscard]] FixtureSettings ReadFixtureSettings(const std::filesystem::path &folder);

} // namespace tarvane::devices::simulated
