/*
 * Stores the fields with their kind, read from the name before the move.
 */
#include "app/models/media_item.h"

namespace tarvane::app {

MediaItem::MediaItem(Fields fields)
{
    const MediaKind kind = MediaKind::fromFileName(fields.name);
    d = std::make_shared<const Data>(Data{std::move(fields), kind});
}

} // namespace tarvane::app
