#include "app/models/device_listing.h"

#include "app/models/reply_reading.h"
#include "protocol/bridge_protocol.h"

#include <algorithm>

namespace tarvane::app {

namespace key = protocol::key;

DeviceListing DeviceListing::fromMap(engine::EncodableMap map)
{
    DeviceListing listing;
    if (const auto items = map.find(key::kItems); items != map.end()) {
        if (auto *list = std::get_if<engine::EncodableList>(&items->second)) {
            listing.items.reserve(list->size());
            for (engine::EncodableValue &entry : *list) {
                if (const auto *item = entry.getIf<engine::EncodableMap>())
                    listing.items.push_back(MediaItem::fromMap(*item));
                entry = engine::EncodableValue();
            }
        }
    }
    listing.unreadable.count = std::max<std::int64_t>(0, reply::integerAt(map, key::kUnreadable));
    if (const engine::EncodableValue *paths = reply::find(map, key::kUnreadablePaths)) {
        if (const auto *list = paths->getIf<engine::EncodableList>()) {
            for (const engine::EncodableValue &path : *list) {
                if (const auto *text = path.getIf<std::string>())
                    listing.unreadable.paths.append(QString::fromStdString(*text));
            }
        }
    }
    return listing;
}

} // namespace tarvane::app
