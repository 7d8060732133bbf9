/*
 * Turns a device reply that may be absent, incomplete or of an unexpected type into plain values.
 * The status, error and hresult readers look their key up through the optional overload of
 * valueAt(), so an absent reply and a missing key both reach them as null.
 */
#include "app/services/bridge_reply.h"

#include "engine/bridge_error.h"
#include "protocol/bridge_protocol.h"

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace key = protocol::key;

QString bridgeErrorText(const engine::BridgeError &error)
{
    return QString::fromStdString(error.message() ? *error.message() : error.code());
}

const engine::EncodableValue *valueAt(const engine::EncodableMap &map, std::string_view name)
{
    // The pointer leads into the caller's map and is good only while that entry lives.
    const auto found = map.find(name);
    return found == map.end() ? nullptr : &found->second;
}

const engine::EncodableValue *valueAt(const std::optional<engine::EncodableMap> &reply, std::string_view name)
{
    return reply ? valueAt(*reply, name) : nullptr;
}

std::optional<std::string> statusOf(const std::optional<engine::EncodableMap> &reply)
{
    const engine::EncodableValue *value = valueAt(reply, key::kStatus);
    const std::string *text = value ? value->getIf<std::string>() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

QString errorTextOf(const std::optional<engine::EncodableMap> &reply)
{
    const engine::EncodableValue *value = valueAt(reply, key::kError);
    if (!value || value->isNull())
        return u"no result"_s;
    if (const std::string *text = value->getIf<std::string>())
        return QString::fromStdString(*text);
    // A value that is not text is still shown, in its debug form.
    return QString::fromStdString(engine::toDebugString(*value));
}

std::int64_t hresultOf(const std::optional<engine::EncodableMap> &reply)
{
    std::int64_t hresult = 0;
    const engine::EncodableValue *value = valueAt(reply, key::kHresult);
    // A value that does not convert also gives 0, so callers cannot tell it from a real 0.
    return value && value->toInt64(hresult) ? hresult : 0;
}

} // namespace tarvane::app
