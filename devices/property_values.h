#pragma once

#include "devices/hresult.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Property keys, values and value sets of portable-device objects, as a device reports them.
namespace tarvane::devices {

// A 128-bit identifier, as the object content types are.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    friend bool operator==(const Guid &, const Guid &) = default;
};

namespace content_type {
inline constexpr Guid kNone{};
inline constexpr Guid kFunctionalObject{0x99ED0160, 0x17FF, 0x4C44, {0x9D, 0x98, 0x1D, 0x7A, 0x6F, 0x94, 0x19, 0x21}};
inline constexpr Guid kFolder{0x27E2E392, 0xA111, 0x48E0, {0xAB, 0x0C, 0xE1, 0x77, 0x05, 0xA0, 0x5F, 0x85}};
inline constexpr Guid kImage{0xEF2107D5, 0xA52A, 0x4243, {0xA2, 0x6B, 0x62, 0xD4, 0x17, 0x6D, 0x76, 0x03}};
inline constexpr Guid kVideo{0x9261B03C, 0x3D78, 0x4519, {0x85, 0xE3, 0x02, 0xC5, 0xE1, 0xF5, 0x0B, 0xB9}};
inline constexpr Guid kUnspecified{0x28D8D31E, 0x249C, 0x454E, {0xAA, 0xBC, 0x34, 0x88, 0x31, 0x68, 0xE6, 0x34}};
} // namespace content_type

enum class PropertyKey {
    // Object properties.
    ObjectName,
    OriginalFileName,
    ContentType,
    Size,
    DateCreated,
    DateModified,
    CanDelete,
    // Client information passed when a device is opened.
    ClientName,
    ClientMajorVersion,
    ClientMinorVersion,
    ClientRevision,
    ClientDesiredAccess,
    ClientSecurityQualityOfService,
};

// An OLE automation date: days since 1899-12-30 00:00, the fraction being the time of day.
struct OleDate {
    double days = 0;
    friend bool operator==(const OleDate &, const OleDate &) = default;
};

// A value of a variant type this API does not read (the device reported, say, a signed integer
// where a date was expected). Every typed getter refuses it.
struct OtherTypeValue {
    std::uint16_t variantType = 3; // VT_I4
    friend bool operator==(const OtherTypeValue &, const OtherTypeValue &) = default;
};

using PropertyValue = std::variant<std::u16string, Guid, std::uint32_t, std::uint64_t, bool, OleDate, OtherTypeValue>;

inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;

// The keys a caller asks for in one GetValues call.
class KeyCollection {
public:
    HResult Add(PropertyKey key);
    [[nodiscard]] const std::vector<PropertyKey> &keys() const { return m_keys; }
    [[nodiscard]] bool contains(PropertyKey key) const;

private:
    std::vector<PropertyKey> m_keys;
};

// A set of property values; a key may be missing. Typed getters fail with hr::kNotFound for a
// missing key and hr::kTypeMismatch for a value of another type.
class PropertyValues {
public:
    HResult SetValue(PropertyKey key, PropertyValue value);
    HResult SetStringValue(PropertyKey key, std::u16string value) { return SetValue(key, std::move(value)); }
    HResult SetUnsignedIntegerValue(PropertyKey key, std::uint32_t value) { return SetValue(key, value); }

    [[nodiscard]] HResult GetValue(PropertyKey key, PropertyValue &value) const;
    [[nodiscard]] HResult GetStringValue(PropertyKey key, std::u16string &value) const;
    [[nodiscard]] HResult GetGuidValue(PropertyKey key, Guid &value) const;
    [[nodiscard]] HResult GetUnsignedIntegerValue(PropertyKey key, std::uint32_t &value) const;
    [[nodiscard]] HResult GetUnsignedLargeIntegerValue(PropertyKey key, std::uint64_t &value) const;
    [[nodiscard]] HResult GetBoolValue(PropertyKey key, bool &value) const;

    [[nodiscard]] std::size_t size() const { return m_values.size(); }

private:
    template<typename T>
    HResult getTyped(PropertyKey key, T &value) const;
    const PropertyValue *find(PropertyKey key) const;

    // Few keys per object: a flat list is faster than any map.
    std::vector<std::pair<PropertyKey, PropertyValue>> m_values;
};

} // namespace tarvane::devices
