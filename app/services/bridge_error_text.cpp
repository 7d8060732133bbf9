/*
 * Prefers the error's message, even an empty one, and falls back to its code.
 */
#include "app/services/bridge_error_text.h"

#include "engine/bridge_error.h"

namespace tarvane::app {

QString bridgeErrorText(const engine::BridgeError &error)
{
    return QString::fromStdString(error.message() ? *error.message() : error.code());
}

} // namespace tarvane::app
