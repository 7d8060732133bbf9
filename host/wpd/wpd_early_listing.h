#pragma once

#include "host/wpd/wpd_operations.h"
#include "host/wpd/wpd_walk_memory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The streamed listing of a phone begun while the window starts, before the home screen asks for it: through
// libgphoto2 the phone's first folder takes a while to come, and the window takes a while to ask. The window's
// first streamed listing of that phone takes the walk over: it is sent the slices gathered so far, then the rest as
// they come, and the walk's reply. Taken once only, so every later listing (Refresh, another search) reads the phone
// anew.
namespace tarvane::wpd {

class WpdEarlyListing {
public:
    using Clock = std::chrono::steady_clock;
    // Told the device session once the walk's device is open.
    using Opened = std::function<void(std::uint64_t session)>;
    using Walk = std::function<protocol::WpdMediaListing(const std::string &deviceId, const WpdSliceSink &sink,
                                                         const std::atomic_bool &stop, const Opened &opened)>;

    // keptFor: how long after its end a walk may still be taken; what it gathered is let go after that.
    explicit WpdEarlyListing(Clock::duration keptFor = kWalkReuseWindow);

    // The process's own.
    static WpdEarlyListing &instance();

    // Runs walk(deviceId) on a thread of its own, which is let go: it may go on while the program ends, as a
    // worker's device call does. Only the first call does anything, and none after a take().
    void start(const std::string &deviceId, Walk walk);

    // From a streamed listing of deviceId whose device is open in `session`: when the early walk is of that device,
    // in that session, with nothing deleted from it since the walk began (WpdWalkMemory::changesOf), not yet taken
    // and not ended longer than keptFor ago, sends its slices to sink in walk order
    // (those gathered so far at once) and returns its listing once it has ended. Once stop is set the walk ends at
    // its next folder and the listing returned is only the error kListingStoppedText. Otherwise nothing.
    [[nodiscard]] std::optional<protocol::WpdMediaListing> take(const std::string &deviceId, std::uint64_t session,
                                                                const WpdSliceSink &sink, const std::atomic_bool &stop);

private:
    // walking: not taken yet; following: a take() sends its slices; ended: not taken, its listing waits;
    // gone: taken, stale or forgotten, nothing kept.
    enum class State { idle, walking, following, ended, gone };
    // Shared with the walk's thread, which may outlive this object.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        State state = State::idle;
        std::string deviceId;
        std::uint64_t changes = 0; // the device's deletions when the walk began
        std::optional<std::uint64_t> session; // once the walk's device is open; 0 when it could not be
        std::deque<protocol::WpdListingSlice> slices; // gathered and not yet sent
        bool walkEnded = false;
        std::optional<protocol::WpdMediaListing> listing; // the walk's, once it ended
        std::exception_ptr failure;                       // what the walk threw instead
        Clock::time_point ended;
        const std::atomic_bool *takerStop = nullptr; // the following listing's, while it follows
        std::atomic_bool stop = false;               // the walk's own

        void letGo(); // under mutex
    };

    static void runWalk(const std::shared_ptr<Shared> &shared, Clock::duration keptFor, const Walk &walk);

    const Clock::duration m_keptFor;
    const std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

// A streamed listing (see WpdEnumerateMediaStreaming) that takes `early` over when it can (see take()).
[[nodiscard]] protocol::WpdMediaListing WpdEnumerateMediaTaking(WpdEarlyListing &early, const std::string &deviceId,
                                                                const WpdSliceSink &sink, const std::atomic_bool &stop);
// The walk an early listing runs: a streamed listing that takes no early one, telling `opened` the device's session.
[[nodiscard]] protocol::WpdMediaListing WpdEnumerateMediaEarly(const std::string &deviceId, const WpdSliceSink &sink,
                                                               const std::atomic_bool &stop,
                                                               const WpdEarlyListing::Opened &opened);

} // namespace tarvane::wpd
