#pragma once

#include <QString>

namespace tarvane::engine {
class BridgeError;
} // namespace tarvane::engine

namespace tarvane::app {

// A bridge error as a text: its message, or its code when it has none.
[[nodiscard]] QString bridgeErrorText(const engine::BridgeError &error);

} // namespace tarvane::app
