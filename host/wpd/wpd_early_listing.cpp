#include "host/wpd/wpd_early_listing.h"

#include <system_error>
#include <thread>

namespace tarvane::wpd {

WpdEarlyListing::WpdEarlyListing(Clock::duration keptFor) : m_keptFor(keptFor) {}

WpdEarlyListing &WpdEarlyListing::instance()
{
    // Never destroyed: a worker thread may still ask for it while the program ends.
    static WpdEarlyListing *const early = new WpdEarlyListing;
    return *early;
}

void WpdEarlyListing::Shared::letGo()
{
    state = State::gone;
    slices.clear();
    listing.reset();
    failure = nullptr;
    // A walk nobody will take is of no more use.
    stop.store(true);
}

void WpdEarlyListing::start(const std::string &deviceId, Walk walk)
{
    Shared &shared = *m_shared;
    std::lock_guard lock(shared.mutex);
    if (shared.state != State::idle)
        return;
    shared.state = State::walking;
    shared.deviceId = deviceId;
    shared.changes = WpdWalkMemory::instance().changesOf(deviceId);
    try {
        std::thread([keep = m_shared, keptFor = m_keptFor, walk = std::move(walk)] { runWalk(keep, keptFor, walk); }).detach();
    } catch (const std::system_error &) {
        shared.state = State::gone; // no thread: the window's listing walks the phone itself
    }
}

void WpdEarlyListing::runWalk(const std::shared_ptr<Shared> &keep, Clock::duration keptFor, const Walk &walk)
{
    Shared &shared = *keep;
    const WpdSliceSink sink = [&shared](protocol::WpdListingSlice slice) {
        std::lock_guard lock(shared.mutex);
        if (shared.state == State::gone)
            return;
        shared.slices.push_back(std::move(slice));
        // The following listing was stopped: the walk ends before its next folder, as that listing's own would.
        if (shared.takerStop && shared.takerStop->load())
            shared.stop.store(true);
        shared.changed.notify_all();
    };
    const Opened opened = [&shared](std::uint64_t session) {
        std::lock_guard lock(shared.mutex);
        shared.session = session;
        shared.changed.notify_all();
    };
    std::optional<protocol::WpdMediaListing> listing;
    std::exception_ptr failure;
    try {
        listing = walk(shared.deviceId, sink, shared.stop, opened);
    } catch (...) {
        failure = std::current_exception();
    }

    std::unique_lock lock(shared.mutex);
    shared.walkEnded = true;
    shared.ended = Clock::now();
    if (!shared.session)
        shared.session = 0;
    if (shared.state != State::gone) {
        shared.listing = std::move(listing);
        shared.failure = failure;
    }
    if (shared.state == State::walking)
        shared.state = State::ended;
    shared.changed.notify_all();
    // Not taken in time, it can no longer be: what it gathered goes.
    shared.changed.wait_for(lock, keptFor, [&shared] { return shared.state != State::ended; });
    if (shared.state == State::ended)
        shared.letGo();
}

std::optional<protocol::WpdMediaListing> WpdEarlyListing::take(const std::string &deviceId, std::uint64_t session,
                                                               const WpdSliceSink &sink, const std::atomic_bool &stop)
{
    Shared &shared = *m_shared;
    std::unique_lock lock(shared.mutex);
    if (shared.state == State::idle) {
        // The window asked before the warm-up got to the phone: a walk begun now would only walk it twice.
        shared.state = State::gone;
        return std::nullopt;
    }
    if ((shared.state != State::walking && shared.state != State::ended) || shared.deviceId != deviceId)
        return std::nullopt;
    // The walk opens its device while this listing opens its own: its session is known in a moment.
    shared.changed.wait(lock, [&shared] { return shared.session.has_value() || shared.state == State::gone; });
    if (shared.state == State::gone)
        return std::nullopt;
    const bool stale = shared.state == State::ended && Clock::now() - shared.ended > m_keptFor;
    const bool changed = WpdWalkMemory::instance().changesOf(deviceId) != shared.changes;
    if (session == 0 || *shared.session != session || stale || changed) {
        // Of another claim on the phone, too old, or it may show what was deleted since: it serves no listing.
        shared.letGo();
        shared.changed.notify_all();
        return std::nullopt;
    }

    shared.state = State::following;
    shared.takerStop = &stop;
    if (stop.load())
        shared.stop.store(true);
    for (;;) {
        shared.changed.wait(lock, [&shared] { return !shared.slices.empty() || shared.walkEnded; });
        if (shared.slices.empty())
            break;
        // Sent without the lock, so that the walk goes on meanwhile; what was sent is not kept.
        std::deque<protocol::WpdListingSlice> batch = std::move(shared.slices);
        shared.slices.clear();
        lock.unlock();
        for (protocol::WpdListingSlice &slice : batch)
            sink(std::move(slice));
        batch.clear();
        lock.lock();
    }

    std::optional<protocol::WpdMediaListing> listing = std::move(shared.listing);
    const std::exception_ptr failure = shared.failure;
    shared.takerStop = nullptr;
    shared.letGo();
    shared.changed.notify_all();
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
    if (stop.load() || !listing) {
        // Part of a walk is no listing: nothing of it may pass for the device's files.
        protocol::WpdMediaListing stopped;
        stopped.error = kListingStoppedText;
        return stopped;
    }
    return listing;
}

} // namespace tarvane::wpd
