#include "app/models/device_listing.h"

#include "app/models/iso_date_time.h"
#include "app/models/reply_reading.h"
#include "protocol/bridge_protocol.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tarvane::app {

namespace key = protocol::key;

namespace {

enum Field { kObjectId, kName, kParentPath, kSize, kDate, kFieldCount };

// The items arrive as one list per field; a field the reply lacks (or sends as something other than a
// list) reads as absent in every row.
struct Columns {
    std::array<engine::EncodableList *, kFieldCount> lists{};
    std::size_t rows = 0;

    explicit Columns(engine::EncodableMap &items)
    {
        const std::array<std::string_view, kFieldCount> keys{key::kObjectId, key::kName, key::kParentPath, key::kSize, key::kDate};
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            const auto it = items.find(keys[field]);
            if (it == items.end())
                continue;
            lists[field] = std::get_if<engine::EncodableList>(&it->second);
            if (lists[field])
                rows = std::max(rows, lists[field]->size());
        }
    }

    // Row i's value, handed over: the list keeps a null in its place, so the text it held is released now.
    engine::EncodableValue take(Field field, std::size_t row)
    {
        engine::EncodableList *list = lists[field];
        if (!list || row >= list->size())
            return {};
        return std::exchange((*list)[row], engine::EncodableValue());
    }
};

std::optional<QDateTime> dateOf(const engine::EncodableValue &value)
{
    const auto *text = value.getIf<std::string>();
    if (!text || text->empty())
        return std::nullopt;
    return parseIsoDateTime(QString::fromStdString(*text));
}

std::int64_t sizeOf(const engine::EncodableValue &value)
{
    std::int64_t size = 0;
    return value.toInt64(size) ? size : 0;
}

} // namespace

DeviceListing DeviceListing::fromMap(engine::EncodableMap map)
{
    DeviceListing listing;
    if (const auto items = map.find(key::kItems); items != map.end()) {
        if (auto *fields = std::get_if<engine::EncodableMap>(&items->second)) {
            Columns columns(*fields);
            listing.items.reserve(columns.rows);
            // Files of one folder come together: their folder's text is then shared, not repeated.
            engine::EncodableValue lastParentValue;
            QString lastParent;
            for (std::size_t row = 0; row < columns.rows; ++row) {
                engine::EncodableValue parentValue = columns.take(kParentPath, row);
                if (!(parentValue == lastParentValue)) {
                    lastParent = reply::textOf(parentValue);
                    lastParentValue = std::move(parentValue);
                }
                listing.items.emplace_back(MediaItem::Fields{
                    .objectId = reply::textOf(columns.take(kObjectId, row)),
                    .name = reply::textOf(columns.take(kName, row)),
                    .parentPath = lastParent,
                    .size = sizeOf(columns.take(kSize, row)),
                    .date = dateOf(columns.take(kDate, row)),
                });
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
