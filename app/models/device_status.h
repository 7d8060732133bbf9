#pragma once

#include "app/models/named_enum.h"

namespace tarvane::app {

struct DeviceStatusTraits {
    // busy: another program holds the device (the controller names it).
    enum class Value { unknown, searching, noDevice, accessDenied, noStorage, emptyStorage, ready, error, busy };
    using enum Value;
    static constexpr std::string_view kTypeName = "DeviceStatus";
    static constexpr std::array<std::string_view, 9> kNames{"unknown",   "searching",    "noDevice", "accessDenied",
                                                            "noStorage", "emptyStorage", "ready",    "error",
                                                            "busy"};
};

// The outcome of the latest device search.
class DeviceStatus : public NamedEnum<DeviceStatusTraits, DeviceStatus>
{
public:
    using NamedEnum::NamedEnum;
    // A phone that is locked or does not trust this computer yet: it refuses to be opened, shows no storage (an
    // untrusted iPhone's placeholder storage is left out by the device layer) or an empty one. Unlocking it or
    // tapping Trust makes it readable. busy is not locked: another program holds the phone, whatever its lock.
    [[nodiscard]] constexpr bool isLocked() const
    {
        return value() == accessDenied || value() == noStorage || value() == emptyStorage;
    }
};

} // namespace tarvane::app
