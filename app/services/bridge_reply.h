#pragma once

#include "engine/encodable_value.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvane::engine {
class BridgeError;
} // namespace tarvane::engine

namespace tarvane::app {

// Reading the host's replies to device calls: each reader tolerates an absent reply or a missing key.

inline constexpr std::string_view kStatusOk = "ok";
inline constexpr std::string_view kStatusCancelled = "cancelled";
inline constexpr std::string_view kStatusNotPermitted = "notPermitted";
// A deletion refused because the object is no longer what was copied.
inline constexpr std::string_view kStatusChanged = "changed";

// A bridge error as a text: its message, or its code when it has none.
[[nodiscard]] QString bridgeErrorText(const engine::BridgeError &error);

[[nodiscard]] const engine::EncodableValue *valueAt(const engine::EncodableMap &map, std::string_view name);
[[nodiscard]] const engine::EncodableValue *valueAt(const std::optional<engine::EncodableMap> &reply, std::string_view name);

// The reply's "status", or none when the reply is absent or carries no text there.
[[nodiscard]] std::optional<std::string> statusOf(const std::optional<engine::EncodableMap> &reply);

// The reply's "error" when it has a non-null one (even an empty text), else "no result".
[[nodiscard]] QString errorTextOf(const std::optional<engine::EncodableMap> &reply);

// The reply's "hresult", 0 when it has none.
[[nodiscard]] std::int64_t hresultOf(const std::optional<engine::EncodableMap> &reply);

} // namespace tarvane::app
