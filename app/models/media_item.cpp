#include "app/models/media_item.h"

#include "app/models/iso_date_time.h"
#include "app/models/reply_reading.h"
#include "protocol/bridge_protocol.h"

namespace tarvane::app {

namespace key = protocol::key;

MediaItem::MediaItem(Fields fields)
{
    const MediaKind kind = MediaKind::fromFileName(fields.name);
    d = std::make_shared<const Data>(Data{std::move(fields), kind});
}

// Texts take any value's text form (a numeric id 17 becomes "17"); size only an integer;
// date only a non-empty text that reads as ISO 8601.
MediaItem MediaItem::fromMap(const engine::EncodableMap &map)
{
    std::optional<QDateTime> date;
    if (const auto text = reply::stringAt(map, key::kDate); text && !text->isEmpty())
        date = parseIsoDateTime(*text);
    return MediaItem(Fields{
        .objectId = reply::textAt(map, key::kObjectId),
        .name = reply::textAt(map, key::kName),
        .parentPath = reply::textAt(map, key::kParentPath),
        .size = reply::integerAt(map, key::kSize),
        .date = std::move(date),
    });
}

} // namespace tarvane::app
