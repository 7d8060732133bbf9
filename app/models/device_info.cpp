#include "app/models/device_info.h"

#include "app/models/reply_reading.h"
#include "protocol/bridge_protocol.h"

namespace tarvane::app {

namespace key = protocol::key;

namespace {

// A value of type T, the fallback when the key is missing or null, or a failed read for any other type.
template<typename T>
T required(const engine::EncodableMap &map, std::string_view key, std::optional<T> fallback)
{
    const auto *value = reply::find(map, key);
    if ((!value || value->isNull()) && fallback)
        return *fallback;
    if (const T *held = value ? value->getIf<T>() : nullptr)
        return *held;
    throw reply::MalformedReplyError("Malformed device entry: \"" + std::string(key) + "\" has the wrong type");
}

} // namespace

DeviceInfo DeviceInfo::fromMap(const engine::EncodableMap &map)
{
    return DeviceInfo(QString::fromStdString(required<std::string>(map, key::kId, std::nullopt)),
                      QString::fromStdString(required<std::string>(map, key::kFriendlyName, std::string())),
                      required<bool>(map, key::kIsApple, false));
}

} // namespace tarvane::app
