#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tarvane::engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
// Raw bytes (an encoded picture, say): sent as they are, never read as text.
using EncodableBytes = std::vector<std::uint8_t>;
// The bridge only ever keys maps by text; key order carries no meaning.
using EncodableMap = std::map<std::string, EncodableValue, std::less<>>;

// One value on the bridge: null, bool, int32, int64, double, UTF-8 string, bytes, list or string-keyed map.
class EncodableValue
    : public std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, EncodableBytes, EncodableList,
                          EncodableMap>
{
public:
    using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, EncodableBytes,
                                 EncodableList, EncodableMap>;
    using Variant::Variant;
    using Variant::operator=;

    EncodableValue() = default;
    // A string literal must become a string, not a bool.
    EncodableValue(const char *text) : Variant(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }

    template<typename T>
    bool is() const { return std::holds_alternative<T>(*this); }

    // The value as T, or nullptr when it holds another type.
    template<typename T>
    const T *getIf() const { return std::get_if<T>(this); }

    // Either integer width widened to 64 bits; false when the value is not an integer.
    bool toInt64(std::int64_t &out) const;

    const Variant &variant() const { return *this; }
};

bool operator==(const EncodableValue &a, const EncodableValue &b);

// Short readable form for test failures and diagnostics, e.g. {"a": [1, "x"]}.
std::string toDebugString(const EncodableValue &value);

} // namespace tarvane::engine
