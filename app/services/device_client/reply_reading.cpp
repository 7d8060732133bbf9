/*
 * Looks keys up in reply maps and converts the values, giving a default where that cannot be done.
 * The readers by key build on find and differ in strictness: textAt turns a value of another type
 * into text through textOf, while stringAt takes only a text, so a number 17 is "17" to the first
 * and none to the second.
 */
#include "app/services/device_client/reply_reading.h"

#include <type_traits>

namespace tarvane::app::reply {

using namespace Qt::StringLiterals;

const engine::EncodableValue *find(const engine::EncodableMap &map, std::string_view key)
{
    // The pointer returned looks into map itself, so it is good only while the map lives and keeps
    // the entry.
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

QString textOf(const engine::EncodableValue &value)
{
    // A double gets 17 significant digits, enough to read it back unchanged, at the cost of forms
    // such as 0.10000000000000001 for 0.1.
    return std::visit(
        [&](const auto &held) -> QString {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, std::string>)
                return QString::fromStdString(held);
            else if constexpr (std::is_same_v<T, bool>)
                return held ? u"true"_s : u"false"_s;
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
                return QString::number(held);
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(held, 'g', 17);
            else
                return QString::fromStdString(engine::toDebugString(value));
        },
        value.variant());
}

QString textAt(const engine::EncodableMap &map, std::string_view key)
{
    const auto *value = find(map, key);
    return value ? textOf(*value) : QString();
}

std::int64_t integerAt(const engine::EncodableMap &map, std::string_view key)
{
    std::int64_t result = 0;
    if (const auto *value = find(map, key); value && value->toInt64(result))
        return result;
    return 0;
}

std::optional<QString> stringAt(const engine::EncodableMap &map, std::string_view key)
{
    const auto *value = find(map, key);
    const auto *text = value ? value->getIf<std::string>() : nullptr;
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

} // namespace tarvane::app::reply
