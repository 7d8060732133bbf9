#pragma once

#include "app/models/named_enum.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tarvane::app {

struct HolderKindTraits {
    enum class Value { fileManager, process, unknown };
    using enum Value;
    static constexpr std::string_view kTypeName = "HolderKind";
    static constexpr std::array<std::string_view, 3> kNames{"fileManager", "process", "unknown"};
};

// What holds a device that another program has open; the names are the bridge's "holder" words.
using HolderKind = NamedEnum<HolderKindTraits>;

// The program that holds a device the host could not open (a scan's status "busy").
class DeviceHolder
{
public:
    struct Fields {
        HolderKind kind = HolderKind::unknown;
        QString program{};     // process: its program name
        std::int64_t pid = 0;  // process: its id
        QString mount{};       // fileManager: the root of its mount, "gphoto2://[usb:001,005]/"

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    explicit DeviceHolder(Fields fields) : m(std::move(fields)) {}

    [[nodiscard]] HolderKind kind() const { return m.kind; }
    [[nodiscard]] const QString &program() const { return m.program; }
    [[nodiscard]] std::int64_t pid() const { return m.pid; }
    [[nodiscard]] const QString &mount() const { return m.mount; }

    friend bool operator==(const DeviceHolder &, const DeviceHolder &) = default;

private:
    Fields m;
};

struct ReleaseOutcomeTraits {
    enum class Value { ok, busy, error };
    using enum Value;
    static constexpr std::string_view kTypeName = "ReleaseOutcome";
    static constexpr std::array<std::string_view, 3> kNames{"ok", "busy", "error"};
};

// How asking a device's holder to let it go ended; the names are the bridge's status words.
using ReleaseOutcome = NamedEnum<ReleaseOutcomeTraits>;

// The reply of releaseDevice.
struct DeviceRelease {
    ReleaseOutcome outcome = ReleaseOutcome::error;
    std::optional<DeviceHolder> holder{}; // busy: who still holds it
    std::optional<QString> error{};       // error: why

    friend bool operator==(const DeviceRelease &, const DeviceRelease &) = default;
};

} // namespace tarvane::app
