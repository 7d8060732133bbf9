#include "host/wpd/wpd_early_scan.h"

#include <system_error>
#include <thread>

namespace tarvane::wpd {

WpdEarlyScan::WpdEarlyScan(Clock::duration keptFor) : m_keptFor(keptFor) {}

WpdEarlyScan &WpdEarlyScan::instance()
{
    // Never destroyed: a worker thread may still ask for it while the program ends.
    static WpdEarlyScan *const early = new WpdEarlyScan;
    return *early;
}

void WpdEarlyScan::start(const std::string &deviceId, Scan scan)
{
    Shared &shared = *m_shared;
    std::lock_guard lock(shared.mutex);
    if (shared.state != State::idle)
        return;
    shared.state = State::running;
    shared.deviceId = deviceId;
    try {
        std::thread([keep = m_shared, deviceId, scan = std::move(scan)] {
            std::optional<protocol::WpdScanReport> report;
            try {
                report = scan(deviceId);
            } catch (const std::exception &) {
                // Nothing to hand out: the search scans the phone itself and reports what it finds.
            }
            std::lock_guard done(keep->mutex);
            keep->report = std::move(report);
            keep->ended = Clock::now();
            keep->state = State::done;
            keep->finished.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        shared.state = State::taken; // no thread: the search scans the phone itself
    }
}

std::optional<protocol::WpdScanReport> WpdEarlyScan::take(const std::string &deviceId)
{
    Shared &shared = *m_shared;
    std::unique_lock lock(shared.mutex);
    if (shared.state == State::idle) {
        // The first search came before the warm-up got to the phone: a scan begun now would only walk it twice.
        shared.state = State::taken;
        return std::nullopt;
    }
    if (shared.deviceId != deviceId)
        return std::nullopt;
    shared.finished.wait(lock, [&shared] { return shared.state != State::running; });
    if (shared.state != State::done)
        return std::nullopt;
    shared.state = State::taken;
    std::optional<protocol::WpdScanReport> report = std::move(shared.report);
    shared.report.reset();
    if (Clock::now() - shared.ended > m_keptFor)
        return std::nullopt;
    return report;
}

} // namespace tarvane::wpd
