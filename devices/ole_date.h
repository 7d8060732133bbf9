#pragma once

#include "devices/property_values.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Conversions between OLE automation dates and calendar fields, as the system's date routines do them.
namespace tarvane::devices {

struct SystemTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    friend bool operator==(const SystemTime &, const SystemTime &) = default;
};

// False outside 0100-01-01 .. 9999-12-31 or for a value that is not a number. Rounds to the second.
[[nodiscard]] bool VariantTimeToSystemTime(double variantTime, SystemTime &time);
[[nodiscard]] bool SystemTimeToVariantTime(const SystemTime &time, double &variantTime);

// "2024-03-09T14:05:07" (seconds optional, a trailing "Z" or offset ignored) as an OLE date; nullopt when malformed.
[[nodiscard]] std::optional<OleDate> OleDateFromText(std::string_view text);

} // namespace tarvane::devices
