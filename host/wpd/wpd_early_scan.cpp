#include "host/wpd/wpd_early_scan.h"

#include <system_error>

namespace tarvane::wpd {

WpdEarlyScan::WpdEarlyScan(Clock::duration keptFor) : m_keptFor(keptFor) {}

WpdEarlyScan::~WpdEarlyScan()
{
    if (m_thread.joinable())
        m_thread.join();
}

WpdEarlyScan &WpdEarlyScan::instance()
{
    static WpdEarlyScan *const early = new WpdEarlyScan;
    return *early;
}

void WpdEarlyScan::start(const std::string &deviceId, Scan scan)
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::idle)
        return;
    m_state = State::running;
    m_deviceId = deviceId;
    try {
        m_thread = std::thread([this, deviceId, scan = std::move(scan)] {
            std::optional<protocol::WpdScanReport> report;
            try {
                report = scan(deviceId);
            } catch (const std::exception &) {
                // Nothing to hand out: the search scans the phone itself and reports what it finds.
            }
            {
                std::lock_guard done(m_mutex);
                m_report = std::move(report);
                m_ended = Clock::now();
                m_state = State::done;
            }
            m_finished.notify_all();
        });
    } catch (const std::system_error &) {
        m_state = State::taken; // no thread: the search scans the phone itself
    }
}

std::optional<protocol::WpdScanReport> WpdEarlyScan::take(const std::string &deviceId)
{
    std::unique_lock lock(m_mutex);
    if (m_deviceId != deviceId)
        return std::nullopt;
    m_finished.wait(lock, [this] { return m_state != State::running; });
    if (m_state != State::done)
        return std::nullopt;
    m_state = State::taken;
    std::optional<protocol::WpdScanReport> report = std::move(m_report);
    m_report.reset();
    if (Clock::now() - m_ended > m_keptFor)
        return std::nullopt;
    return report;
}

} // namespace tarvane::wpd
