#pragma once

#include "host/wpd/wpd_walk_memory.h"
#include "protocol/wpd_records.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The scan of a phone begun while the program starts, before anyone asks for it: the program's first search takes
// it, waiting for it if it still runs, rather than walking the phone again. Through libgphoto2 a phone is read by
// walking its whole tree; begun on the warm-up's thread, the walk has the time the window takes to start.
// Taken once only, so every later search (Refresh, the look for an unlocked phone) reads the phone anew.
namespace tarvane::wpd {

class WpdEarlyScan {
public:
    using Clock = std::chrono::steady_clock;
    using Scan = std::function<protocol::WpdScanReport(const std::string &deviceId)>;

    // keptFor: how long after its end a scan may still be taken.
    explicit WpdEarlyScan(Clock::duration keptFor = kWalkReuseWindow);

    // The process's own.
    static WpdEarlyScan &instance();

    // Runs scan(deviceId) on a thread of its own, which is let go: it may go on while the program ends, as a worker's
    // device call does. Only the first call does anything, and none after a take().
    void start(const std::string &deviceId, Scan scan);
    // The early scan's report when it is of deviceId, not yet taken and ended no longer than keptFor ago; waited
    // for while it runs.
    [[nodiscard]] std::optional<protocol::WpdScanReport> take(const std::string &deviceId);

private:
    enum class State { idle, running, done, taken };
    // Shared with the scan's thread, which may outlive this object.
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        State state = State::idle;
        std::string deviceId;
        std::optional<protocol::WpdScanReport> report;
        Clock::time_point ended;
    };

    const Clock::duration m_keptFor;
    const std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace tarvane::wpd
