/*
 * Lists a unit's items in one fixed order and sums sizes over that same list.
 */
#include "app/models/media_unit.h"

#include <algorithm>

namespace tarvane::app {

std::vector<MediaItem> MediaUnit::items() const
{
    std::vector<MediaItem> all;
    all.reserve(m_extras.size() + 2);
    all.push_back(m_primary);
    if (m_paired)
        all.push_back(*m_paired);
    all.insert(all.end(), m_extras.begin(), m_extras.end());
    return all;
}

std::int64_t MediaUnit::bytes() const
{
    std::int64_t total = 0;
    // A negative size counts as 0, so it cannot lower the total: 500, -1 and 20 give 520.
    for (const MediaItem &item : items())
        total += std::max<std::int64_t>(item.size(), 0);
    return total;
}

} // namespace tarvane::app
