#include "app/controllers/transfer_controller.h"

#include "app/models/device_access_exception.h"
#include "app/models/media_grouper.h"
#include "app/services/device_service.h"
#include "app/services/directory_picker.h"
#include "app/services/mount_watch.h"
#include "app/services/preview_cache.h"
#include "app/services/pool_call.h"
#include "app/services/presence_check.h"
#include "app/services/settings_service.h"
#include "app/services/space_check.h"
#include "app/services/transfer_service.h"

#include <QCoroTimer>

#include <algorithm>
#include <cstdio>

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

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : u"null"_s;
}

QString orNull(const std::optional<MediaSummary> &summary, std::int64_t (*field)(const MediaSummary &))
{
    return summary ? QString::number(field(*summary)) : u"null"_s;
}

QString textOf(const std::exception &failure)
{
    return QString::fromStdString(failure.what());
}

QString backupProblemText(const QString &problem)
{
    return u"Backup folder: "_s + problem;
}

// What keeps the backup folder from taking a run, named as the backup's: the destination has problems of the same
// words. backupRefusal() names the backup folder itself.
DestinationCheck checkBackup(const std::optional<QString> &destination, const QString &backup, DriveCheck &drives)
{
    DestinationCheck check = checkDestination(backup, drives);
    if (std::optional<QString> refusal = destination ? backupRefusal(*destination, backup) : std::nullopt)
        check.problem = std::move(refusal);
    else if (check.problem)
        check.problem = backupProblemText(*check.problem);
    return check;
}

std::optional<std::int64_t> freeOf(const std::optional<DestinationCheck> &check)
{
    return check && check->space ? std::optional<std::int64_t>(check->space->bytesFree) : std::nullopt;
}

// " library=libgphoto2 2.5.30 port=usb:001,005 holder=fileManager": how the device is reached and who holds it.
QString accessDebugText(const QString &library, const QString &port, const std::optional<DeviceHolder> &holder)
{
    const auto shown = [](const QString &text) { return text.isEmpty() ? u"null"_s : text; };
    return u" library="_s + shown(library) + u" port="_s + shown(port) + u" holder="_s
        + (holder ? holder->kind().name() : u"null"_s);
}

} // namespace

TransferController::TransferController(DeviceService &deviceService, TransferService &transferService,
                                       std::unique_ptr<SettingsService> settingsService,
                                       std::unique_ptr<DirectoryPicker> directoryPicker, DebugSink debugSink)
    : m_deviceService(deviceService)
    , m_transferService(transferService)
    , m_settingsService(std::move(settingsService))
    , m_directoryPicker(std::move(directoryPicker))
    , m_debugSink(std::move(debugSink))
{
    m_previews = std::make_unique<PreviewCache>(QThreadPool::globalInstance());
    m_deviceEventSettle.setSingleShot(true);
    m_deviceEventSettle.setInterval(kDeviceEventSettle);
    QObject::connect(&m_deviceEventSettle, &QTimer::timeout, &m_deviceEventSettle, [this] { lookAfterDeviceEvents(); });
    m_lockedLook.setSingleShot(true);
    m_lockedLook.setInterval(kLockedLookInterval);
    QObject::connect(&m_lockedLook, &QTimer::timeout, &m_lockedLook, [this] { lookAgainAtLockedDevice(); });
    m_destinationLook.setInterval(kDestinationLookInterval);
    QObject::connect(&m_destinationLook, &QTimer::timeout, &m_destinationLook, [this] {
        // The task may be dropped: it runs on and frees itself.
        [[maybe_unused]] auto looking = lookAgainAtDestination();
    });
}

TransferController::~TransferController() = default;

TransferController::ListenerId TransferController::addListener(Listener listener)
{
    const ListenerId id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void TransferController::removeListener(ListenerId id)
{
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}

void TransferController::notify()
{
    // A copy, so a listener may add or remove listeners while being called.
    const auto listeners = m_listeners;
    for (const auto &[id, listener] : listeners)
        listener();
}

bool TransferController::canStart() const
{
    const std::int64_t items = m_summary ? m_summary->items() : 0;
    const bool destinationFits = !m_surveysDestination || (m_look.checked && !m_look.problem && !nothingNew() && !nothingChosen());
    return m_deviceStatus == DeviceStatus::ready && items > 0 && m_settings.hasDestination() && !m_state.phase().isRunning()
        && destinationFits && !m_look.backupProblem;
}

bool TransferController::nothingNew() const
{
    if (!m_settings.copyOnly() || m_settings.verifyAll())
        return false;
    // What the window would run: the chosen groups.
    if (m_surveysDestination && m_choice.thereKnown() && m_choice.totals().groups > 0)
        return m_choice.totals().newGroups == 0;
    return m_look.newFiles == 0 && m_look.alreadyThere.value_or(0) > 0;
}

bool TransferController::nothingChosen() const
{
    return m_surveysDestination && m_choice.size() > 0 && m_choice.totals().groups == 0;
}

void TransferController::chooseGroups(const std::vector<std::size_t> &units, bool chosen)
{
    m_choice.choose(units, chosen);
    choiceChanged();
}

void TransferController::chooseAllGroups()
{
    m_choice.chooseAll();
    choiceChanged();
}

void TransferController::chooseNewGroups()
{
    m_choice.chooseNew();
    choiceChanged();
}

void TransferController::chooseNoGroups()
{
    m_choice.chooseNone();
    choiceChanged();
}

void TransferController::takeListing(std::shared_ptr<const std::vector<MediaUnit>> units, std::vector<bool> there)
{
    if (units == m_choice.sharedUnits() && m_choice.changedByUser())
        m_choice = m_choice.marked(std::move(there));
    else
        m_choice = GroupChoice(std::move(units), std::move(there));
}

void TransferController::choiceChanged()
{
    const GroupChoice &choice = m_choice;
    const auto chosen = [&choice](std::size_t unit) { return unit < choice.size() && choice.isChosen(unit); };
    if (m_needOf)
        m_need = m_needOf(chosen);
    if (m_backupNeedOf)
        m_backupNeed = m_backupNeedOf(chosen);
    notify();
    // Whether what is chosen fits, in the words of the space check.
    [[maybe_unused]] auto looking = lookAgainAtDestination();
}

QCoro::Task<> TransferController::init()
{
    try {
        m_settingsUnread = false;
        m_settings = co_await m_settingsService->load();
        m_settingsProblem = m_settingsService->whyNotWritable();
    } catch (const SettingsStoreError &failure) {
        m_settings = m_settingsService->defaults();
        m_settingsProblem = QString::fromUtf8(failure.what());
        m_settingsUnread = true;
    }
    notify();
    startDestinationSurvey();
}

QCoro::Task<> TransferController::refreshDevices()
{
    co_await search(true);
}

QCoro::Task<> TransferController::search(bool showSearching, bool quietWhenUnchanged)
{
    m_searching = true;
    if (showSearching) {
        m_deviceStatus = DeviceStatus::searching;
        m_device.reset();
        m_summary.reset();
        m_deviceError.reset();
        m_diagnostics.reset();
        notify();
    }

    // Built whole and made current at the end, so a quiet search shows nothing half-done.
    DeviceStatus status = DeviceStatus::noDevice;
    std::optional<DeviceInfo> found;
    std::vector<DeviceInfo> apple;
    std::optional<MediaSummary> summary;
    std::optional<QString> error;
    std::optional<QString> diagnostics;
    DeviceAccess access;
    try {
        apple = co_await m_deviceService.findAppleDevices();
        const auto chosen = std::find_if(apple.begin(), apple.end(),
                                         [this](const DeviceInfo &device) { return device.id() == m_chosenDeviceId; });
        if (!apple.empty())
            found = chosen != apple.end() ? *chosen : apple.front();
        if (found) {
            const DeviceScanResult scan = co_await m_deviceService.scanMediaSummary(*found);
            status = statusFor(scan.outcome());
            diagnostics = scan.diagnostics();
            access = DeviceAccess::of(scan);
            if (status == DeviceStatus::ready)
                summary = scan.summary();
            else if (status == DeviceStatus::error)
                error = scan.error().value_or(*diagnostics);
        }
    } catch (const DeviceAccessException &failure) {
        status = DeviceStatus::error;
        error = failure.message();
        summary.reset();
        diagnostics.reset();
    } catch (const std::exception &failure) {
        // Anything else (a malformed reply, a method the host lacks) also ends the search, so the
        // user sees why and can search again instead of waiting on a search that never ends.
        status = DeviceStatus::error;
        error = u"Device search failed: "_s + textOf(failure);
        summary.reset();
        diagnostics.reset();
    }
    m_searching = false;
    if (quietWhenUnchanged && status == m_deviceStatus && found == m_device && apple == m_appleDevices
        && summary == m_summary && error == m_deviceError && diagnostics == m_diagnostics && access == m_access) {
        followLockedDevice();
        co_return;
    }
    ++m_found;
    m_deviceStatus = status;
    m_device = found;
    if (status == DeviceStatus::ready && found) {
        const QString deviceId = found->id();
        m_previews->setSource(deviceId, [this, deviceId](QString objectId) {
            return m_deviceService.preview(deviceId, std::move(objectId));
        });
    } else {
        m_previews->setSource(QString(), {});
    }
    m_appleDevices = std::move(apple);
    m_summary = summary;
    m_deviceError = error;
    m_diagnostics = diagnostics;
    showAccess(std::move(access));
    writeDebugLine();
    notify();
    startDestinationSurvey();
    followLockedDevice();
}

QCoro::Task<> TransferController::pollDevices()
{
    if (m_searching || m_state.phase() != TransferPhase::idle)
        co_return;
    m_searching = true;
    std::optional<std::vector<DeviceInfo>> apple;
    try {
        apple = co_await m_deviceService.findAppleDevices();
    } catch (const std::exception &) {
        // A failing look changes nothing; the next one, or Refresh, tries again.
    }
    m_searching = false;
    if (!apple || m_state.phase() != TransferPhase::idle)
        co_return;
    const bool settled = m_deviceStatus == DeviceStatus::ready || m_deviceStatus == DeviceStatus::noDevice;
    if (settled && *apple == m_appleDevices)
        co_return;
    co_await search(false, true);
}

void TransferController::takeDeviceEvent(const DeviceEvent &event)
{
    // One line each, so that whether the system told of a phone at all can be seen where it matters.
    if (event.kind == DeviceEventKind::monitor) {
        m_debugSink(u"Device event: monitor source="_s + event.source.name());
        m_hotplugSource = event.source;
        notify();
        return;
    }
    m_debugSink(u"Device event: "_s + event.kind.name() + u" port="_s + event.port);
    // The first event of a burst starts the wait; the rest of the burst joins it.
    if (!m_deviceEventSettle.isActive())
        m_deviceEventSettle.start();
}

void TransferController::lookAfterDeviceEvents()
{
    if (m_state.phase() != TransferPhase::idle)
        return;
    // A search under way may have listed the devices before this one came or went: look once it is over.
    if (m_searching) {
        m_deviceEventSettle.start();
        return;
    }
    // The returned task may be dropped: its coroutine keeps running and frees itself when done.
    [[maybe_unused]] auto looking = pollDevices();
}

TransferController::DeviceAccess TransferController::DeviceAccess::of(const DeviceScanResult &scan)
{
    DeviceAccess access{.port = scan.port(), .library = scan.library()};
    // A host that names no holder still said the device is busy: someone unknown holds it.
    if (scan.outcome() == ScanOutcome::busy)
        access.holder = scan.holder().value_or(DeviceHolder(DeviceHolder::Fields{}));
    return access;
}

void TransferController::showAccess(DeviceAccess access)
{
    m_access = std::move(access);
    if (!m_access.holder)
        m_releaseError.reset();
}

QCoro::Task<> TransferController::releaseDevice()
{
    if (m_deviceStatus != DeviceStatus::busy || !m_device || m_searching || m_releasing)
        co_return;
    const DeviceInfo device = *m_device;
    m_releasing = true;
    // Taken as a search, so that no quiet look for devices opens the device while its holder lets go.
    m_searching = true;
    m_releaseError.reset();
    notify();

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

void TransferController::setHomeScreenShown(bool shown)
{
    m_homeScreenShown = shown;
    followLockedDevice();
    followDestination();
}

void TransferController::followDestination()
{
    const bool due = m_homeScreenShown && m_surveysDestination && m_state.phase() == TransferPhase::idle;
    if (!due) {
        m_destinationLook.stop();
        m_mountWatch.reset();
        return;
    }
    if (!m_destinationLook.isActive())
        m_destinationLook.start();
    // A drive plugged in or pulled out changes what the folder can take, and whether it is there at all.
    if (!m_mountWatch)
        m_mountWatch = std::make_unique<MountWatch>([this] {
            [[maybe_unused]] auto looking = lookAgainAtDestination();
        });
}

void TransferController::followLockedDevice()
{
    const bool due = m_homeScreenShown && m_deviceStatus.isLocked() && m_state.phase() == TransferPhase::idle;
    if (!due)
        m_lockedLook.stop();
    else if (!m_lockedLook.isActive())
        m_lockedLook.start();
}

void TransferController::lookAgainAtLockedDevice()
{
    if (!m_homeScreenShown || !m_deviceStatus.isLocked() || m_state.phase() != TransferPhase::idle)
        return;
    // Another search (Refresh, a device event, a release) has the device now: look after it.
    if (m_searching) {
        m_lockedLook.start();
        return;
    }
    // The task may be dropped: it runs on and frees itself, and its end arms the next look while still locked.
    [[maybe_unused]] auto looking = search(false, true);
}

QCoro::Task<> TransferController::chooseDevice(QString id)
{
    m_chosenDeviceId = std::move(id);
    co_await search(true);
}

void TransferController::writeDebugLine()
{
    const auto items = +[](const MediaSummary &s) { return s.items(); };
    const auto photos = +[](const MediaSummary &s) { return s.photos; };
    const auto videos = +[](const MediaSummary &s) { return s.videos; };
    const auto screenshots = +[](const MediaSummary &s) { return s.screenshots; };
    const auto sidecars = +[](const MediaSummary &s) { return s.sidecars; };
    const auto bytes = +[](const MediaSummary &s) { return s.totalBytes; };
    m_debugSink(u"Device refresh: "_s + m_deviceStatus.toString()                                          //
                + u" device="_s + orNull(m_device ? std::optional(m_device->friendlyName()) : std::nullopt) //
                + u" items="_s + orNull(m_summary, items) + u" photos="_s + orNull(m_summary, photos)       //
                + u" videos="_s + orNull(m_summary, videos) + u" screenshots="_s + orNull(m_summary, screenshots)
                + u" sidecars="_s + orNull(m_summary, sidecars) + u" bytes="_s + orNull(m_summary, bytes)
                + u" error="_s + orNull(m_deviceError) + u" diagnostics="_s + orNull(m_diagnostics)
                + accessDebugText(m_access.library, m_access.port, m_access.holder));
}

void TransferController::writeToStandardOutput(const QString &line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

QCoro::Task<> TransferController::pickDestination()
{
    const std::optional<QString> chosen = co_await m_directoryPicker->pickDirectory(m_settings.destination());
    if (chosen && !chosen->isEmpty()) {
        // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice, which
        // released the chosen path's text while the settings store still held it.
        AppSettings next = m_settings.copyWith({.destination = *chosen});
        co_await updateSettings(std::move(next));
    }
}

QCoro::Task<> TransferController::pickBackup()
{
    const std::optional<QString> chosen = co_await m_directoryPicker->pickDirectory(m_settings.backup());
    if (chosen && !chosen->isEmpty()) {
        AppSettings next = m_settings.copyWith({.backup = *chosen}); // named: see pickDestination
        co_await updateSettings(std::move(next));
    }
}

QCoro::Task<> TransferController::turnOffBackup()
{
    AppSettings next = m_settings.copyWith({.backup = QString()});
    co_await updateSettings(std::move(next));
}

QCoro::Task<> TransferController::updateSettings(AppSettings settings)
{
    // What a run would write changes with these too: the count and the need for space are made again.
    const bool elsewhere = settings.destination() != m_settings.destination() || settings.layout() != m_settings.layout()
        || settings.copyOnly() != m_settings.copyOnly() || settings.verifyAll() != m_settings.verifyAll()
        || settings.convertHeicToJpg() != m_settings.convertHeicToJpg() || settings.backup() != m_settings.backup();
    m_settings = settings;
    if (!m_settingsUnread) {
        try {
            co_await m_settingsService->save(std::move(settings));
            m_settingsProblem.reset();
        } catch (const SettingsStoreError &failure) {
            m_settingsProblem = QString::fromUtf8(failure.what());
        }
    }
    notify();
    if (elsewhere)
        startDestinationSurvey();
}

void TransferController::startDestinationSurvey()
{
    if (!m_surveysDestination || m_state.phase() != TransferPhase::idle)
        return;
    // The returned task may be dropped: its coroutine keeps running and frees itself when done.
    [[maybe_unused]] auto surveying = surveyDestination();
}

QCoro::Task<TransferController::FolderChecks> TransferController::checkFolders(const AppSettings &settings, bool destinationToo)
{
    DriveCheck &drives = m_transferService.drives();
    const std::optional<QString> destination = settings.hasDestination() ? settings.destination() : std::nullopt;
    const std::optional<QString> backup = settings.hasBackup() ? settings.backup() : std::nullopt;
    return onPool(m_transferService.diskPool(), [destination, backup, destinationToo, &drives] {
        FolderChecks checks;
        if (destination && destinationToo)
            checks.destination = checkDestination(*destination, drives);
        if (backup)
            checks.backup = checkBackup(destination, *backup, drives);
        return checks;
    });
}

QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> TransferController::unitsOf(DeviceInfo device)
{
    if (m_listed.units && m_listed.deviceId == device.id() && m_listed.found == m_found)
        co_return m_listed.units;
    const std::uint64_t found = m_found;
    QCoro::Task<DeviceListing> listing = m_deviceService.enumerateMedia(device);
    const DeviceListing listed = co_await std::move(listing);
    auto units = std::make_shared<const std::vector<MediaUnit>>(MediaGrouper::group(listed.items));
    m_listed = {.deviceId = device.id(), .found = found, .units = units};
    co_return units;
}

QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> TransferController::listGroups(DeviceInfo device)
{
    const std::weak_ptr<int> alive = m_alive;
    std::shared_ptr<const std::vector<MediaUnit>> units;
    try {
        QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> listing = unitsOf(std::move(device));
        units = co_await std::move(listing);
    } catch (const std::exception &) {
        // Groups that could not be listed are not shown: a run lists the device itself and says what it finds.
    }
    if (alive.expired())
        co_return std::shared_ptr<const std::vector<MediaUnit>>();
    if (units && units != m_choice.sharedUnits()) {
        takeListing(units, {});
        notify();
    }
    co_return units;
}

QCoro::Task<> TransferController::surveyDestination()
{
    const std::uint64_t survey = ++m_survey;
    const std::weak_ptr<int> alive = m_alive;
    const auto current = [&] { return !alive.expired() && survey == m_survey; };
    const AppSettings settings = m_settings;
    const std::optional<DeviceInfo> device = m_deviceStatus == DeviceStatus::ready ? m_device : std::nullopt;
    const bool count = device && settings.hasDestination();
    // What was known of another folder or device goes at once.
    DestinationLook look{.counting = count};
    m_need.reset();
    m_backupNeed.reset();
    m_needOf = {};
    m_backupNeedOf = {};
    if (!device && m_choice.size() > 0) {
        m_choice = GroupChoice();
        notify();
    }
    showSurvey(look);
    if (!settings.hasDestination() && !settings.hasBackup()) {
        // Nothing to count against, but the groups can be shown and chosen.
        if (device)
            co_await listGroups(*device);
        co_return;
    }

    QCoro::Task<FolderChecks> checking = checkFolders(settings);
    const FolderChecks checks = co_await std::move(checking);
    if (!current())
        co_return;
    look.free = freeOf(checks.destination);
    look.problem = checks.destination ? checks.destination->problem : std::nullopt;
    look.backupFree = freeOf(checks.backup);
    look.backupProblem = checks.backup ? checks.backup->problem : std::nullopt;
    look.checked = true;
    // A folder that cannot take a run is not counted: its drive may not even be there. With a backup folder a file
    // is new unless both hold it, so neither is counted while one of them cannot be looked into.
    look.counting = count && !look.problem && !look.backupProblem;
    showSurvey(look);
    if (!look.counting) {
        if (device)
            co_await listGroups(*device);
        co_return;
    }

    const std::optional<DiskSpace> space = checks.destination ? checks.destination->space : std::nullopt;
    const std::optional<DiskSpace> backupSpace = checks.backup ? checks.backup->space : std::nullopt;
    std::optional<NewFilesLook> found;
    std::shared_ptr<const std::vector<MediaUnit>> units;
    try {
        QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> listing = listGroups(*device);
        units = co_await std::move(listing);
        if (!current())
            co_return;
        if (units) {
            const RunShape shape{.readsAll = !settings.copyOnly() || settings.verifyAll(),
                                 .convertsHeic = settings.convertHeicToJpg(),
                                 .space = space,
                                 .backup = settings.hasBackup() ? settings.backup() : std::nullopt,
                                 .backupSpace = settings.hasBackup() ? backupSpace : std::nullopt};
            QCoro::Task<NewFilesLook> counting = countNewFiles(m_transferService.diskPool(), *units, *settings.destination(),
                                                                settings.layout(), m_transferService.today(), shape);
            found = co_await std::move(counting);
        }
    } catch (const std::exception &) {
        // A count that fails only goes unsaid: a run lists the device itself and says what it finds.
    }
    if (!current())
        co_return;
    look.counting = false;
    if (found) {
        look.newFiles = found->newFiles;
        look.alreadyThere = found->alreadyThere;
        // When the home screen knows what is new: what a look at the program from outside can time.
        m_debugSink(u"Destination count: %1 new, %2 already there, %3 groups"_s.arg(found->newFiles).arg(found->alreadyThere).arg(units->size()));
        takeListing(units, std::move(found->unitThere));
        const GroupChoice &choice = m_choice;
        const auto chosen = [&choice](std::size_t unit) { return unit < choice.size() && choice.isChosen(unit); };
        m_needOf = std::move(found->needOf);
        m_backupNeedOf = std::move(found->backupNeedOf);
        if (m_needOf)
            found->need = m_needOf(chosen);
        if (m_backupNeedOf)
            found->backupNeed = m_backupNeedOf(chosen);
        // Each folder's own refusal, so that the words say which folder is short of room.
        if (space) {
            m_need = found->need;
            look.problem = spaceRefusal(found->need, *space, *settings.destination());
        }
        if (settings.hasBackup() && backupSpace) {
            m_backupNeed = found->backupNeed;
            const std::optional<QString> refusal = spaceRefusal(found->backupNeed, *backupSpace, *settings.backup());
            look.backupProblem = refusal ? std::optional(backupProblemText(*refusal)) : std::nullopt;
        }
    }
    showSurvey(look);
}

QCoro::Task<> TransferController::lookAgainAtDestination()
{
    if (!m_surveysDestination || m_state.phase() != TransferPhase::idle
        || (!m_settings.hasDestination() && !m_settings.hasBackup()) || m_look.counting)
        co_return;
    const std::uint64_t survey = m_survey;
    const std::weak_ptr<int> alive = m_alive;
    const AppSettings settings = m_settings;
    QCoro::Task<FolderChecks> checking = checkFolders(settings);
    const FolderChecks checks = co_await std::move(checking);
    // A survey begun meanwhile knows better.
    if (alive.expired() || survey != m_survey || m_look.counting || m_state.phase() != TransferPhase::idle)
        co_return;
    const std::optional<QString> problem = checks.destination ? checks.destination->problem : std::nullopt;
    const std::optional<QString> backupProblem = checks.backup ? checks.backup->problem : std::nullopt;
    // Folders that could not take a run were never counted: now that they can, they are counted.
    if ((m_look.problem || m_look.backupProblem) && !problem && !backupProblem && !m_look.newFiles
        && m_deviceStatus == DeviceStatus::ready) {
        startDestinationSurvey();
        co_return;
    }
    DestinationLook look = m_look;
    look.free = freeOf(checks.destination);
    look.problem = problem;
    look.backupFree = freeOf(checks.backup);
    look.backupProblem = backupProblem;
    // What was counted in a folder that is gone or unusable now says nothing; it is counted again once it is back.
    if (problem || backupProblem) {
        look.newFiles.reset();
        look.alreadyThere.reset();
        m_need.reset();
        m_backupNeed.reset();
    }
    if (!look.problem && m_need && checks.destination && checks.destination->space)
        look.problem = spaceRefusal(*m_need, *checks.destination->space, *settings.destination());
    if (!look.backupProblem && m_backupNeed && checks.backup && checks.backup->space) {
        const std::optional<QString> refusal = spaceRefusal(*m_backupNeed, *checks.backup->space, *settings.backup());
        look.backupProblem = refusal ? std::optional(backupProblemText(*refusal)) : std::nullopt;
    }
    showSurvey(look);
}

QCoro::Task<> TransferController::lookAtBackupAlone()
{
    const std::weak_ptr<int> alive = m_alive;
    std::optional<DestinationCheck> check;
    if (m_settings.hasBackup()) {
        QCoro::Task<FolderChecks> checking = checkFolders(m_settings, false);
        const FolderChecks checks = co_await std::move(checking);
        check = checks.backup;
        if (alive.expired())
            co_return;
    }
    DestinationLook look = m_look;
    look.backupFree = freeOf(check);
    look.backupProblem = check ? check->problem : std::nullopt;
    showSurvey(look);
}

QCoro::Task<bool> TransferController::checkBeforeStart()
{
    const std::weak_ptr<int> alive = m_alive;
    if (!m_surveysDestination) {
        co_await lookAtBackupAlone();
        co_return !alive.expired() && canStart();
    }
    // Start never waits for the count, but the question does: what is new may not fit.
    QCoro::Task<bool> counted = countDone();
    if (!co_await std::move(counted))
        co_return false;
    co_await lookAgainAtDestination();
    // A folder that could not take a run before is counted now that it can.
    QCoro::Task<bool> recounted = countDone();
    if (!co_await std::move(recounted))
        co_return false;
    co_return canStart();
}

QCoro::Task<bool> TransferController::countDone()
{
    const std::weak_ptr<int> alive = m_alive;
    while (m_look.counting && m_state.phase() == TransferPhase::idle) {
        co_await QCoro::sleepFor(kCountWait);
        if (alive.expired())
            co_return false;
    }
    co_return true;
}

void TransferController::showSurvey(DestinationLook look)
{
    if (look == m_look)
        return;
    m_look = std::move(look);
    notify();
}

QCoro::Task<> TransferController::startTransfer()
{
    if (!canStart() || !m_device)
        co_return;
    const DeviceInfo device = *m_device;
    // A run from the window takes what is chosen; an empty choice (nothing listed) takes everything.
    const std::optional<GroupChoice> choice = m_surveysDestination && m_choice.size() > 0 ? std::optional(m_choice) : std::nullopt;
    m_state = TransferState::preparing(m_settings.copyOnly());
    followDestination();
    m_rate.start();
    // From here a cancel is kept until the run begins, so Cancel works while the files are listed.
    m_transferService.prepare();
    notify();
    // The run has the device to itself: previews still on their way are let in first.
    QCoro::Task<> settling = m_previews->pauseAndSettle();
    co_await std::move(settling);

    std::vector<MediaUnit> units;
    UnreadableParts unreadable;
    DeviceRoute route;
    OtherFiles otherFiles;
    try {
        DeviceListing listing = co_await m_deviceService.enumerateMedia(device);
        units = MediaGrouper::group(listing.items);
        if (choice)
            std::erase_if(units, [&choice](const MediaUnit &unit) { return !choice->isChosenKey(GroupChoice::groupKey(unit)); });
        unreadable = std::move(listing.unreadable);
        route = std::move(listing.route);
        otherFiles = std::move(listing.otherFiles);
    } catch (const DeviceAccessException &failure) {
        endInError(u"Could not list the device files: "_s + failure.message());
        co_return;
    } catch (const std::exception &failure) {
        // Not a device-access failure, but the transfer still has to reach an end phase.
        endInError(u"Could not list the device files: "_s + textOf(failure));
        co_return;
    }

    try {
        // The task is named before it is awaited: g++ 12 destroys temporaries of a co_await expression twice.
        TransferPlan plan{.device = device, .units = std::move(units), .unreadable = std::move(unreadable),
                          .route = std::move(route), .otherFiles = std::move(otherFiles)};
        QCoro::Task<TransferState> running = m_transferService.run(
            std::move(plan),
            [this](const TransferState &state) {
                m_state = state;
                m_rate.update(state);
                notify();
            },
            m_settings);
        m_state = co_await std::move(running);
    } catch (const std::exception &failure) {
        endInError(u"The transfer stopped: "_s + textOf(failure));
        co_return;
    }
    m_previews->setPaused(false);
    notify();
}

void TransferController::endInError(const QString &message)
{
    m_previews->setPaused(false);
    m_state = m_state.copyWith({.phase = TransferPhase::error, .message = message});
    m_rate.update(m_state);
    notify();
}

void TransferController::cancel()
{
    m_transferService.cancel();
}

QCoro::Task<> TransferController::finishTransfer()
{
    m_state = TransferState::initial();
    followDestination();
    notify();
    co_await refreshDevices();
}

} // namespace tarvane::app
