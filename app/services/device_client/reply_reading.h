#pragma once

#include "engine/encodable_value.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

// The one set of lenient readers for reply maps from the device bridge: a missing key or a value of another type
// gives the default, except where a reader is documented to fail.
namespace tarvane::app::reply {

// A reply that breaks a rule the application cannot work around (for example a device without a text id).
class MalformedReplyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The value under key, or nullptr when the key is missing.
[[nodiscard]] const engine::EncodableValue *find(const engine::EncodableMap &map, std::string_view key);

// The value's ordinary text form: a text unchanged, a number in decimal, true/false; null gives "".
[[nodiscard]] QString textOf(const engine::EncodableValue &value);

// textOf the value under key; a missing key gives "".
[[nodiscard]] QString textAt(const engine::EncodableMap &map, std::string_view key);

// The integer under key (either width), else 0.
[[nodiscard]] std::int64_t integerAt(const engine::EncodableMap &map, std::string_view key);

// The text under key when it is a text, else none.
[[nodiscard]] std::optional<QString> stringAt(const engine::EncodableMap &map, std::string_view key);

} // namespace tarvane::app::reply
