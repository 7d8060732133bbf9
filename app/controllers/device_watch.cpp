#include "app/controllers/device_watch.h"

#include "app/controllers/device_debug_line.h"
#include "app/models/device_access_exception.h"
#include "app/models/media_grouper.h"
#include "app/services/device_service.h"

#include <algorithm>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

DeviceStatus statusFor(ScanOutcome outcome)
{
    switch (outcome) {
    case ScanOutcome::ok:
        return DeviceStatus::ready;
    case ScanOutcome::accessDenied:
        return DeviceStatus::accessDenied;
    case ScanOutcome::noStorage:
        return DeviceStatus::noStorage;
    case ScanOutcome::emptyStorage:
        return DeviceStatus::emptyStorage;
    case ScanOutcome::busy:
        return DeviceStatus::busy;
    case ScanOutcome::error:
        break;
    }
    return DeviceStatus::error;
}

DeviceAccess accessOf(const DeviceScanResult &scan)
{
    DeviceAccess access{.port = scan.port(), .library = scan.library()};
    // A host that names no holder still said the device is busy: someone unknown holds it.
    if (scan.outcome() == ScanOutcome::busy)
        access.holder = scan.holder().value_or(DeviceHolder(DeviceHolder::Fields{}));
    return access;
}

QString textOf(const std::exception &failure)
{
    return QString::fromStdString(failure.what());
}

} // namespace

DeviceWatch::DeviceWatch(DeviceService &deviceService, DebugSink debugSink, Hooks hooks, Intervals intervals)
    : m_deviceService(deviceService)
    , m_debugSink(std::move(debugSink))
    , m_hooks(std::move(hooks))
{
    m_eventSettle.setSingleShot(true);
    m_eventSettle.setInterval(intervals.eventSettle);
    QObject::connect(&m_eventSettle, &QTimer::timeout, &m_eventSettle, [this] { lookAfterEvents(); });
    m_lockedLook.setSingleShot(true);
    m_lockedLook.setInterval(intervals.lockedLook);
    QObject::connect(&m_lockedLook, &QTimer::timeout, &m_lockedLook, [this] { lookAgainAtLockedDevice(); });
}

std::optional<DeviceInfo> DeviceWatch::readyDevice() const
{
    return m_found.status == DeviceStatus::ready ? m_found.device : std::nullopt;
}

QCoro::Task<> DeviceWatch::refresh()
{
    co_await search(true);
}

QCoro::Task<> DeviceWatch::choose(QString id)
{
    m_chosenDeviceId = std::move(id);
    co_await search(true);
}

QCoro::Task<> DeviceWatch::search(bool showSearching, bool quietWhenUnchanged)
{
    m_searching = true;
    if (showSearching) {
        m_found.status = DeviceStatus::searching;
        m_found.device.reset();
        m_found.summary.reset();
        m_found.error.reset();
        m_found.diagnostics.reset();
        m_hooks.changed();
    }

    DeviceFindings found{.status = DeviceStatus::noDevice};
    try {
        found.apple = co_await m_deviceService.findAppleDevices();
        const auto chosen = std::find_if(found.apple.begin(), found.apple.end(),
                                         [this](const DeviceInfo &device) { return device.id() == m_chosenDeviceId; });
        if (!found.apple.empty())
            found.device = chosen != found.apple.end() ? *chosen : found.apple.front();
        if (found.device) {
            const DeviceScanResult scan = co_await m_deviceService.scanMediaSummary(*found.device);
            found.status = statusFor(scan.outcome());
            found.diagnostics = scan.diagnostics();
            found.access = accessOf(scan);
            if (found.status == DeviceStatus::ready)
                found.summary = scan.summary();
            else if (found.status == DeviceStatus::error)
                found.error = scan.error().value_or(*found.diagnostics);
        }
    } catch (const DeviceAccessException &failure) {
        found.status = DeviceStatus::error;
        found.error = failure.message();
        found.summary.reset();
        found.diagnostics.reset();
    } catch (const std::exception &failure) {
        // Anything else (a malformed reply, a method the host lacks) also ends the search, so the
        // user sees why and can search again instead of waiting on a search that never ends.
        found.status = DeviceStatus::error;
        found.error = u"Device search failed: "_s + textOf(failure);
        found.summary.reset();
        found.diagnostics.reset();
    }
    m_searching = false;
    if (quietWhenUnchanged && found == m_found) {
        followLockedDevice();
        co_return;
    }
    ++m_searchesShown;
    m_found = std::move(found);
    // A device no longer held leaves no release failure behind.
    if (!m_found.access.holder)
        m_releaseError.reset();
    m_debugSink(deviceRefreshLine(m_found));
    m_hooks.found();
    followLockedDevice();
}

QCoro::Task<> DeviceWatch::poll()
{
    if (m_searching || !m_hooks.idle())
        co_return;
    m_searching = true;
    std::optional<std::vector<DeviceInfo>> apple;
    try {
        apple = co_await m_deviceService.findAppleDevices();
    } catch (const std::exception &) {
        // A failing look changes nothing; the next one, or Refresh, tries again.
    }
    m_searching = false;
    if (!apple || !m_hooks.idle())
        co_return;
    const bool settled = m_found.status == DeviceStatus::ready || m_found.status == DeviceStatus::noDevice;
    if (settled && *apple == m_found.apple)
        co_return;
    co_await search(false, true);
}

void DeviceWatch::takeEvent(const DeviceEvent &event)
{
    m_debugSink(deviceEventLine(event));
    if (event.kind == DeviceEventKind::monitor) {
        m_hotplugSource = event.source;
        m_hooks.changed();
        return;
    }
    // The first event of a burst starts the wait; the rest of the burst joins it.
    if (!m_eventSettle.isActive())
        m_eventSettle.start();
}

void DeviceWatch::lookAfterEvents()
{
    if (!m_hooks.idle())
        return;
    // A search under way may have listed the devices before this one came or went: look once it is over.
    if (m_searching) {
        m_eventSettle.start();
        return;
    }
    // The returned task may be dropped: its coroutine keeps running and frees itself when done.
    [[maybe_unused]] auto looking = poll();
}

QCoro::Task<> DeviceWatch::release()
{
    if (m_found.status != DeviceStatus::busy || !m_found.device || m_searching || m_releasing)
        co_return;
    const DeviceInfo device = *m_found.device;
    m_releasing = true;
    // Taken as a search, so that no quiet look for devices opens the device while its holder lets go.
    m_searching = true;
    m_releaseError.reset();
    m_hooks.changed();

    std::optional<QString> failure;
    try {
        const DeviceRelease release = co_await m_deviceService.releaseDevice(device);
        if (release.outcome == ReleaseOutcome::error)
            failure = release.error.value_or(u"unknown"_s);
    } catch (const DeviceAccessException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = textOf(error);
    }
    m_releasing = false;
    m_searching = false;
    // Shown for as long as the search that follows finds the device still held.
    m_releaseError = failure;
    co_await search(true);
}

void DeviceWatch::setHomeScreenShown(bool shown)
{
    m_homeScreenShown = shown;
    followLockedDevice();
}

bool DeviceWatch::lockedLookDue() const
{
    return m_homeScreenShown && m_found.status.isLocked() && m_hooks.idle();
}

void DeviceWatch::followLockedDevice()
{
    if (!lockedLookDue())
        m_lockedLook.stop();
    else if (!m_lockedLook.isActive())
        m_lockedLook.start();
}

void DeviceWatch::lookAgainAtLockedDevice()
{
    if (!lockedLookDue())
        return;
    // Another search (Refresh, a device event, a release) has the device now: look after it.
    if (m_searching) {
        m_lockedLook.start();
        return;
    }
    // The task may be dropped: it runs on and frees itself, and its end arms the next look while still locked.
    [[maybe_unused]] auto looking = search(false, true);
}

QCoro::Task<DeviceWatch::Units> DeviceWatch::groupsOf(DeviceInfo device)
{
    if (m_listed.units && m_listed.deviceId == device.id() && m_listed.search == m_searchesShown) {
        // A copy: QCoro moves from an lvalue given to co_return, which would empty the listing kept.
        Units kept = m_listed.units;
        co_return kept;
    }
    const std::uint64_t search = m_searchesShown;
    QCoro::Task<DeviceListing> listing = m_deviceService.enumerateMedia(device);
    const DeviceListing listed = co_await std::move(listing);
    auto units = std::make_shared<const std::vector<MediaUnit>>(MediaGrouper::group(listed.items));
    m_listed = {.deviceId = device.id(), .search = search, .units = units};
    co_return units;
}

} // namespace tarvane::app
