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
using DeviceStatus = NamedEnum<DeviceStatusTraits>;

} // namespace tarvane::app
