#pragma once

#include "app/models/named_enum.h"

namespace tarvane::app {

struct DeviceStatusTraits {
    enum class Value { unknown, searching, noDevice, accessDenied, noStorage, emptyStorage, ready, error };
    using enum Value;
    static constexpr std::string_view kTypeName = "DeviceStatus";
    static constexpr std::array<std::string_view, 8> kNames{"unknown",   "searching",    "noDevice", "accessDenied",
                                                            "noStorage", "emptyStorage", "ready",    "error"};
};

// The outcome of the latest device search.
using DeviceStatus = NamedEnum<DeviceStatusTraits>;

} // namespace tarvane::app
