#pragma once

#include "app/models/named_enum.h"

#include <QString>

#include <optional>

namespace tarvane::app {

struct DeviceEventKindTraits {
    enum class Value { added, removed, monitor };
    using enum Value;
    static constexpr std::string_view kTypeName = "DeviceEventKind";
    static constexpr std::array<std::string_view, 3> kNames{"added", "removed", "monitor"};
};

// What an event of the host's device stream says; the names are the protocol's "event" words.
using DeviceEventKind = NamedEnum<DeviceEventKindTraits>;

struct HotplugSourceTraits {
    enum class Value { unknown, udev, none };
    using enum Value;
    static constexpr std::string_view kTypeName = "HotplugSource";
    static constexpr std::array<std::string_view, 3> kNames{"unknown", "udev", "none"};
};

// What the host follows phones plugged in and out with: the system's udev events, nothing, or not said yet.
using HotplugSource = NamedEnum<HotplugSourceTraits>;

// One event of the host's device stream.
struct DeviceEvent {
    const DeviceEventKind kind;
    const HotplugSource source = HotplugSource::unknown; // a "monitor" event's; unknown for the others
    const QString port{};                                // an "added" or "removed" device's, "" when unknown
};

} // namespace tarvane::app
