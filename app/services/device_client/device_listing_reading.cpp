#include "app/services/device_client/device_records.h"

#include "app/models/iso_date_time.h"
#include "app/services/device_client/reply_reading.h"
#include "protocol/bridge_protocol.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvane::app::reply {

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

// The list under key, or nullptr when it is missing or not a list.
const engine::EncodableList *listAt(const engine::EncodableMap &map, std::string_view name)
{
    const engine::EncodableValue *value = find(map, name);
    return value ? value->getIf<engine::EncodableList>() : nullptr;
}

// Row i is true when i is one of the integers in "incompleteItems"; anything else there is passed over.
// The rows named by the list of indexes under `listKey`; none when the reply lacks it.
std::vector<bool> flaggedRows(const engine::EncodableMap &map, std::string_view listKey, std::size_t rows)
{
    std::vector<bool> flagged(rows, false);
    if (const engine::EncodableList *indexes = listAt(map, listKey)) {
        for (const engine::EncodableValue &value : *indexes) {
            std::int64_t index = -1;
            if (value.toInt64(index) && index >= 0 && static_cast<std::uint64_t>(index) < rows)
                flagged[static_cast<std::size_t>(index)] = true;
        }
    }
    return flagged;
}

UnreadableParts unreadablePartsOf(const engine::EncodableMap &map)
{
    UnreadableParts parts;
    parts.count = std::max<std::int64_t>(0, integerAt(map, key::kUnreadable));
    if (const engine::EncodableList *objects = listAt(map, key::kUnreadableObjects)) {
        for (const engine::EncodableValue &object : *objects) {
            if (const auto *text = object.getIf<std::string>())
                parts.objects.append(QString::fromStdString(*text));
        }
    }
    const engine::EncodableList *listed = listAt(map, key::kUnreadableListed);
    const engine::EncodableList *unlisted = listAt(map, key::kUnreadableUnlisted);
    std::vector<std::optional<bool>> flags;
    if (const engine::EncodableList *paths = listAt(map, key::kUnreadablePaths)) {
        for (std::size_t i = 0; i < paths->size(); ++i) {
            const auto *text = (*paths)[i].getIf<std::string>();
            if (!text)
                continue;
            std::int64_t count = 0;
            if (!listed || i >= listed->size() || !(*listed)[i].toInt64(count))
                count = 0;
            const bool *flag = unlisted && i < unlisted->size() ? (*unlisted)[i].getIf<bool>() : nullptr;
            parts.paths.append(QString::fromStdString(*text));
            parts.listedInPath.push_back(std::max<std::int64_t>(0, count));
            flags.push_back(flag ? std::optional(*flag) : std::nullopt);
        }
    }
    if (unlisted) {
        // A flag the host left out reads as the paths and objects tell, before any flag is set.
        std::vector<bool> resolved;
        for (std::size_t i = 0; i < flags.size(); ++i)
            resolved.push_back(flags[i].value_or(parts.isUnlisted(i)));
        parts.unlisted = std::move(resolved);
    }
    return parts;
}

OtherFiles otherFilesOf(const engine::EncodableMap &map)
{
    OtherFiles others;
    if (const engine::EncodableList *paths = listAt(map, key::kOtherFiles)) {
        for (const engine::EncodableValue &path : *paths) {
            if (const auto *text = path.getIf<std::string>())
                others.paths.append(QString::fromStdString(*text));
        }
    }
    others.count = std::max<std::int64_t>(integerAt(map, key::kOtherFilesCount), others.paths.size());
    return others;
}

} // namespace

namespace {

// The "items" of a listing or a slice, each value released as it is read.
std::vector<MediaItem> itemsOf(engine::EncodableMap &map)
{
    std::vector<MediaItem> items;
    const auto found = map.find(key::kItems);
    auto *fields = found == map.end() ? nullptr : std::get_if<engine::EncodableMap>(&found->second);
    if (!fields)
        return items;
    Columns columns(*fields);
    const std::vector<bool> incomplete = flaggedRows(map, key::kIncompleteItems, columns.rows);
    const std::vector<bool> escaped = flaggedRows(map, key::kEscapedNames, columns.rows);
    items.reserve(columns.rows);
    // Files of one folder come together: their folder's text is then shared, not repeated.
    engine::EncodableValue lastParentValue;
    QString lastParent;
    for (std::size_t row = 0; row < columns.rows; ++row) {
        engine::EncodableValue parentValue = columns.take(kParentPath, row);
        if (!(parentValue == lastParentValue)) {
            lastParent = textOf(parentValue);
            lastParentValue = std::move(parentValue);
        }
        items.emplace_back(MediaItem::Fields{
            .objectId = textOf(columns.take(kObjectId, row)),
            .name = textOf(columns.take(kName, row)),
            .parentPath = lastParent,
            .size = sizeOf(columns.take(kSize, row)),
            .date = dateOf(columns.take(kDate, row)),
            .folderListedWhole = !incomplete[row],
            .nameEscaped = escaped[row],
        });
    }
    return items;
}

} // namespace

DeviceListing listingOf(engine::EncodableMap map)
{
    DeviceListing listing;
    listing.items = itemsOf(map);
    listing.unreadable = unreadablePartsOf(map);
    listing.otherFiles = otherFilesOf(map);
    listing.route = DeviceRoute{.port = textAt(map, key::kPort), .library = textAt(map, key::kLibrary)};
    listing.streamed = std::max<std::int64_t>(0, integerAt(map, key::kStreamed));
    return listing;
}

std::optional<ListingSlice> listingSliceOf(engine::EncodableMap map)
{
    if (textAt(map, key::kEvent).toStdString() != protocol::event::kListing)
        return std::nullopt;
    ListingSlice slice;
    slice.stream = textAt(map, key::kStream);
    slice.foldersListed = std::max<std::int64_t>(0, integerAt(map, key::kFoldersListed));
    slice.foldersFound = std::max<std::int64_t>(slice.foldersListed, integerAt(map, key::kFoldersFound));
    // A slice holds only folders listed whole: an index list of incomplete files would break the host's word.
    map.erase(std::string(key::kIncompleteItems));
    slice.items = itemsOf(map);
    return slice;
}

} // namespace tarvane::app::reply
