#include "app/controllers/device_watch.h"

#include "app/controllers/device_debug_line.h"
#include "app/models/device_access_exception.h"
#include "app/models/media_grouper.h"
#include "app/services/device_service.h"
#include "app/models/media_kind.h"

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

// The listed files counted as a scan counts them: by kind, and their bytes.
void addTo(MediaSummary &summary, const MediaItem &item)
{
    switch (item.kind()) {
    case MediaKind::photo: ++summary.photos; break;
    case MediaKind::video: ++summary.videos; break;
    case MediaKind::screenshot: ++summary.screenshots; break;
    case MediaKind::sidecar: ++summary.sidecars; break;
    case MediaKind::other: return;
    }
    summary.totalBytes += item.size();
}

void addTo(MediaSummary &summary, const std::vector<MediaUnit> &units, std::size_t from = 0)
{
    for (std::size_t i = from; i < units.size(); ++i) {
        const MediaUnit &unit = units[i];
        addTo(summary, unit.primary());
        if (unit.paired())
            addTo(summary, *unit.paired());
        for (const MediaItem &extra : unit.extras())
            addTo(summary, extra);
    }
}

// Every file of the groups, in their order: grouped again, they give the same groups.
std::vector<MediaItem> filesOf(const std::vector<MediaUnit> &units)
{
    std::vector<MediaItem> files;
    for (const MediaUnit &unit : units) {
        files.push_back(unit.primary());
        if (unit.paired())
            files.push_back(*unit.paired());
        files.insert(files.end(), unit.extras().begin(), unit.extras().end());
    }
    return files;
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
            // Streamed, the listing counts the files as it goes: the search looks only at the top of the phone.
            QCoro::Task<DeviceScanResult> scanning = m_streams ? m_deviceService.scanTopOfMedia(*found.device)
                                                               : m_deviceService.scanMediaSummary(*found.device);
            const DeviceScanResult scan = co_await std::move(scanning);
            found.status = statusFor(scan.outcome());
            found.counted = scan.counted();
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
    forgetListing();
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
    // Whatever it was, the listing held may no longer be the phone's.
    ++m_deviceEvents;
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

void DeviceWatch::forgetListing()
{
    // A listing still streamed is of no more use: the host stops walking the phone for it.
    if (m_progress.running && !m_stream.isEmpty()) {
        // The task may be dropped: it runs on and frees itself.
        [[maybe_unused]] auto stopping = m_deviceService.cancelListing(m_stream);
    }
    m_listed = Listed{};
    m_progress = ListingProgress{};
}

std::optional<MediaSummary> DeviceWatch::listedSummary() const
{
    return m_listed.summary;
}

QCoro::Task<DeviceWatch::Units> DeviceWatch::groupsOf(DeviceInfo device)
{
    const std::weak_ptr<int> alive = m_alive;
    // One listing at a time: a second look for the same groups waits for the one under way.
    while (m_listingRuns) {
        WakeList::Awaiter ended = m_listingEnded.next();
        co_await ended;
        if (alive.expired())
            co_return Units();
    }
    if (m_listed.complete && m_listed.units && m_listed.deviceId == device.id() && m_listed.search == m_searchesShown) {
        // A copy: QCoro moves from an lvalue given to co_return, which would empty the listing kept.
        Units kept = m_listed.units;
        co_return kept;
    }
    const std::uint64_t search = m_searchesShown;
    // What was held of another listing goes before this one is read: never two listings at once.
    m_listed = Listed{.deviceId = device.id(), .search = search};
    m_listingRuns = true;
    struct Ended {
        DeviceWatch *watch;
        std::weak_ptr<int> alive;
        ~Ended()
        {
            if (alive.expired())
                return;
            watch->m_listingRuns = false;
            watch->m_progress.running = false;
            watch->m_listingEnded.wakeAll();
        }
    } ended{this, alive};

    DeviceListing listed;
    if (m_streams) {
        QCoro::Task<DeviceListing> listing = streamListing(device, search);
        listed = co_await std::move(listing);
    } else {
        QCoro::Task<DeviceListing> listing = m_deviceService.enumerateMedia(device);
        listed = co_await std::move(listing);
    }
    if (alive.expired())
        co_return Units();
    // A search that found something else meanwhile has its own listing to make.
    if (search != m_searchesShown || m_listed.deviceId != device.id())
        co_return Units();
    std::vector<MediaItem> files = m_listed.units ? filesOf(*m_listed.units) : std::vector<MediaItem>();
    files.insert(files.end(), std::make_move_iterator(listed.items.begin()), std::make_move_iterator(listed.items.end()));
    listed.items = {};
    // Grouped once more as a whole: what the grouping does across folders holds for the whole listing.
    auto units = std::make_shared<const std::vector<MediaUnit>>(MediaGrouper::group(files));
    files = {};
    MediaSummary summary;
    addTo(summary, *units);
    summary.others = listed.otherFiles.count;
    m_listed.units = units;
    m_listed.complete = true;
    m_listed.deviceEvents = m_deviceEvents;
    m_listed.unreadable = std::move(listed.unreadable);
    m_listed.route = std::move(listed.route);
    m_listed.otherFiles = std::move(listed.otherFiles);
    m_listed.summary = summary;
    if (m_streams)
        m_debugSink(deviceListedLine(m_found.device, summary, m_progress.foldersListed));
    co_return units;
}

QCoro::Task<DeviceListing> DeviceWatch::streamListing(DeviceInfo device, std::uint64_t search)
{
    const QString stream = u"listing-%1"_s.arg(++m_streamsBegun);
    m_stream = stream;
    m_progress = ListingProgress{.running = true};
    m_listed.summary = MediaSummary{};
    m_hooks.changed();
    std::int64_t received = 0;
    const std::weak_ptr<int> alive = m_alive;
    auto onSlice = [this, alive, search, deviceId = device.id(), &received](ListingSlice slice) {
        if (alive.expired() || search != m_searchesShown || m_listed.deviceId != deviceId)
            return;
        received += static_cast<std::int64_t>(slice.items.size());
        m_progress.foldersListed = slice.foldersListed;
        m_progress.foldersFound = slice.foldersFound;
        if (!slice.items.empty()) {
            // The groups so far and this folder's: a new list, as the groups shown so far stay as they are.
            auto units = std::make_shared<std::vector<MediaUnit>>();
            const std::size_t before = m_listed.units ? m_listed.units->size() : 0;
            std::vector<MediaUnit> added = MediaGrouper::group(slice.items);
            units->reserve(before + added.size());
            if (m_listed.units)
                units->insert(units->end(), m_listed.units->begin(), m_listed.units->end());
            units->insert(units->end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
            MediaSummary &summary = m_listed.summary ? *m_listed.summary : m_listed.summary.emplace();
            addTo(summary, *units, before);
            m_progress.items = static_cast<std::int64_t>(units->size());
            m_listed.units = std::move(units);
            if (m_hooks.grew)
                m_hooks.grew(m_listed.units);
            if (before == 0)
                m_debugSink(deviceFirstFilesLine(m_found.device, m_progress.items, slice.foldersListed, slice.foldersFound));
        }
        m_hooks.changed();
    };
    QCoro::Task<DeviceListing> listing = m_deviceService.enumerateMediaStreaming(device, stream, std::move(onSlice));
    DeviceListing listed = co_await std::move(listing);
    // A slice that never arrived (the stream was let go on the way) leaves files out: the phone is listed again, whole.
    if (!alive.expired() && listed.streamed != received && search == m_searchesShown) {
        m_listed.units.reset();
        m_listed.summary.reset();
        QCoro::Task<DeviceListing> again = m_deviceService.enumerateMedia(device);
        listed = co_await std::move(again);
    }
    co_return listed;
}

QCoro::Task<std::optional<DeviceWatch::HeldListing>> DeviceWatch::listingForRun(DeviceInfo device)
{
    const auto held = [&] {
        return m_streams && m_listed.complete && m_listed.units && m_listed.deviceId == device.id()
            && m_listed.search == m_searchesShown && m_listed.deviceEvents == m_deviceEvents
            && m_hotplugSource == HotplugSource::udev && !m_searching;
    };
    if (!held())
        co_return std::nullopt;
    const std::weak_ptr<int> alive = m_alive;
    std::optional<DeviceScanResult> look;
    try {
        QCoro::Task<DeviceScanResult> scanning = m_deviceService.scanTopOfMedia(device);
        look = co_await std::move(scanning);
    } catch (const std::exception &) {
        // A phone that cannot be looked at is listed again: the run's own listing says what is wrong.
    }
    if (alive.expired() || !look || look->outcome() != ScanOutcome::ok || look->port() != m_listed.route.port || !held())
        co_return std::nullopt;
    HeldListing taken{.units = m_listed.units,
                      .unreadable = m_listed.unreadable,
                      .route = m_listed.route,
                      .otherFiles = m_listed.otherFiles};
    // The run changes the phone: what it took is not handed out again.
    m_listed.complete = false;
    co_return taken;
}

} // namespace tarvane::app
