#include "host/wpd/wpd_walk_memory.h"

namespace tarvane::wpd {

WpdWalkMemory &WpdWalkMemory::instance()
{
    // Never destroyed: a worker thread may still be in a device operation while the program ends.
    static WpdWalkMemory *const memory = new WpdWalkMemory;
    return *memory;
}

WpdWalkMemory::Walk WpdWalkMemory::begin(const std::string &deviceId, std::uint64_t session)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(deviceId);
    return Walk{deviceId, session, it == m_devices.end() ? 0 : it->second.changes, Clock::now()};
}

void WpdWalkMemory::keep(const Walk &walk, const protocol::WpdMediaListing &listing)
{
    if (walk.session == 0)
        return;
    std::lock_guard lock(m_mutex);
    Kept &kept = m_devices[walk.deviceId];
    // A deletion that began or ended during the walk may or may not show in it.
    if (kept.changes != walk.changes)
        return;
    // A walk that began no later than the one kept tells nothing newer.
    if (kept.walk && kept.walk->session == walk.session && kept.walk->started >= walk.started)
        return;
    kept.walk = walk;
    kept.walk->ended = Clock::now();
    kept.listing = listing;
}

std::optional<protocol::WpdMediaListing> WpdWalkMemory::recall(const std::string &deviceId, std::uint64_t session)
{
    if (session == 0)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(deviceId);
    if (it == m_devices.end() || !it->second.walk)
        return std::nullopt;
    Kept &kept = it->second;
    if (kept.walk->session != session || Clock::now() - kept.walk->ended > kWalkReuseWindow) {
        // Of no more use: let its memory go.
        kept.walk.reset();
        kept.listing = {};
        return std::nullopt;
    }
    return kept.listing;
}

void WpdWalkMemory::forgetStale(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    for (auto &[deviceId, kept] : m_devices) {
        if (kept.walk && now - kept.walk->ended > kWalkReuseWindow) {
            kept.walk.reset();
            kept.listing = {};
        }
    }
}

void WpdWalkMemory::forget(const std::string &deviceId)
{
    std::lock_guard lock(m_mutex);
    Kept &kept = m_devices[deviceId];
    ++kept.changes;
    kept.walk.reset();
    kept.listing = {};
}

std::uint64_t WpdWalkMemory::changesOf(const std::string &deviceId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(deviceId);
    return it == m_devices.end() ? 0 : it->second.changes;
}

} // namespace tarvane::wpd
