#include "app/models/media_unit.h"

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

} // namespace tarvane::app
