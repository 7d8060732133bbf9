#pragma once

#include "app/models/media_item.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvane::app {

// Files that travel together and whose originals are deleted only together.
// Handled in the order primary, paired (when present), extras.
class MediaUnit
{
public:
    MediaUnit(MediaItem primary, std::optional<MediaItem> paired = std::nullopt, std::vector<MediaItem> extras = {})
        : m_primary(std::move(primary))
        , m_paired(std::move(paired))
        , m_extras(std::move(extras))
    {
    }

    // Decides the unit's dated folder.
    [[nodiscard]] const MediaItem &primary() const { return m_primary; }
    // The motion part of a live photo.
    [[nodiscard]] const std::optional<MediaItem> &paired() const { return m_paired; }
    [[nodiscard]] const std::vector<MediaItem> &extras() const { return m_extras; }

    // Every item in handling order.
    [[nodiscard]] std::vector<MediaItem> items() const;
    // How many items it has, without copying them.
    [[nodiscard]] std::size_t fileCount() const { return 1 + (m_paired ? 1 : 0) + m_extras.size(); }
    // The sizes its items reported, together; an item without a size adds nothing.
    [[nodiscard]] std::int64_t bytes() const;

    friend bool operator==(const MediaUnit &, const MediaUnit &) = default;

private:
    MediaItem m_primary;
    std::optional<MediaItem> m_paired{};
    std::vector<MediaItem> m_extras;
};

} // namespace tarvane::app
