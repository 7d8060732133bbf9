#include "app/controllers/transfer_controller.h"

#include "app/controllers/device_debug_line.h"
#include "app/models/device_access_exception.h"
#include "app/models/media_grouper.h"
#include "app/services/device_service.h"
#include "app/services/directory_picker.h"
#include "app/services/freed_memory.h"
#include "app/services/preview_cache.h"
#include "app/services/settings_service.h"
#include "app/services/transfer/transfer_service.h"

#include <QThreadPool>

#include <algorithm>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

QString textOf(const std::exception &failure)
{
    return QString::fromStdString(failure.what());
}

} // namespace

TransferController::TransferController(DeviceService &deviceService, TransferService &transferService,
                                       DestinationSurvey::Tools surveyTools,
                                       std::unique_ptr<SettingsService> settingsService,
                                       std::unique_ptr<DirectoryPicker> directoryPicker, DebugSink debugSink,
                                       Intervals intervals)
    : m_deviceService(deviceService)
    , m_transferService(transferService)
    , m_settingsService(std::move(settingsService))
    , m_directoryPicker(std::move(directoryPicker))
    , m_previews(std::make_unique<PreviewCache>(QThreadPool::globalInstance()))
    , m_devices(deviceService, debugSink,
                {.idle = [this] { return idle(); },
                 .changed = [this] { notify(); },
                 .found = [this] { showFound(); },
                 .grew = [this](const DeviceWatch::Units &units) { m_survey.takeGrowth(units); }},
                intervals.devices)
    , m_survey(m_devices, m_settings, std::move(surveyTools),
               {.idle = [this] { return idle(); }, .changed = [this] { notify(); }, .debug = debugSink},
               intervals.destination)
{
    // A file the run placed shows its picture made from the copy: the device is not asked for it again.
    m_transferService.setPlacedListener([this](const QString &groupKey, const QString &path) { m_previews->placed(groupKey, path); });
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

std::optional<MediaSummary> TransferController::summary() const
{
    std::optional<MediaSummary> summary = found().summary;
    // A search that looked only at the top of the phone leaves the counts to the listing, as far as it is.
    if (summary && !found().counted)
        summary = m_devices.listedSummary();
    if (!summary)
        return summary;
    // A live photo is one group: its still the primary, its movie the paired part.
    const auto &units = choice().units();
    const auto live = std::ranges::count_if(units, [](const MediaUnit &unit) { return unit.paired().has_value(); });
    summary->livePhotos = std::min({static_cast<std::int64_t>(live), summary->photos, summary->videos});
    return summary;
}

bool TransferController::canStart() const
{
    const std::int64_t items = summary() ? summary()->items() : 0;
    const bool destinationFits = !m_survey.on() || (look().checked && !look().problem && !nothingNew() && !nothingChosen());
    return deviceStatus() == DeviceStatus::ready && items > 0 && m_settings.hasDestination() && !m_state.phase().isRunning()
        && destinationFits && !look().backupProblem && !listing().running;
}

bool TransferController::nothingNew() const
{
    if (!m_settings.copyOnly() || m_settings.verifyAll())
        return false;
    // What the window would run: the chosen groups.
    const GroupChoice &chosen = choice();
    if (m_survey.on() && chosen.thereKnown() && chosen.totals().groups > 0)
        return chosen.totals().newGroups == 0;
    return look().newFiles == 0 && look().alreadyThere.value_or(0) > 0;
}

bool TransferController::nothingChosen() const
{
    return m_survey.on() && choice().size() > 0 && choice().totals().groups == 0;
}

void TransferController::chooseGroups(const std::vector<std::size_t> &units, bool chosen)
{
    m_survey.changeChoice([&units, chosen](GroupChoice &choice) { choice.choose(units, chosen); });
}

void TransferController::chooseAllGroups()
{
    m_survey.changeChoice([](GroupChoice &choice) { choice.chooseAll(); });
}

void TransferController::chooseNewGroups()
{
    m_survey.changeChoice([](GroupChoice &choice) { choice.chooseNew(); });
}

void TransferController::chooseNoGroups()
{
    m_survey.changeChoice([](GroupChoice &choice) { choice.chooseNone(); });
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
    m_survey.start();
}

QCoro::Task<> TransferController::refreshDevices()
{
    co_await m_devices.refresh();
}

QCoro::Task<> TransferController::pollDevices()
{
    co_await m_devices.poll();
}

QCoro::Task<> TransferController::releaseDevice()
{
    co_await m_devices.release();
}

QCoro::Task<> TransferController::chooseDevice(QString id)
{
    co_await m_devices.choose(std::move(id));
}

void TransferController::showFound()
{
    const std::optional<DeviceInfo> ready = m_devices.readyDevice();
    if (ready) {
        const QString deviceId = ready->id();
        m_previews->setSource(
            deviceId, [this, deviceId](QString objectId) { return m_deviceService.preview(deviceId, std::move(objectId)); },
            [this, deviceId](QString objectId, QString tempPath) {
                return m_deviceService.copyToShow(deviceId, std::move(objectId), std::move(tempPath));
            });
    } else {
        m_previews->setSource(QString(), {});
    }
    notify();
    m_survey.start();
}

void TransferController::setHomeScreenShown(bool shown)
{
    m_devices.setHomeScreenShown(shown);
    m_survey.setHomeScreenShown(shown);
}

void TransferController::writeToStandardOutput(const QString &line)
{
    writeLineToStandardOutput(line);
}

QCoro::Task<bool> TransferController::checkBeforeStart()
{
    // Without the survey (a run from the command line checks its destination itself) only the backup folder.
    QCoro::Task<bool> looking = m_survey.on() ? m_survey.settleBeforeStart() : m_survey.lookAtBackupAlone();
    if (!co_await std::move(looking))
        co_return false;
    co_return canStart();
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
        m_survey.start();
}

QCoro::Task<> TransferController::startTransfer()
{
    if (!canStart() || !device())
        co_return;
    const DeviceInfo device = *this->device();
    // A run from the window takes what is chosen; an empty choice (nothing listed) takes everything.
    const std::optional<GroupChoice> choice = m_survey.on() && this->choice().size() > 0 ? std::optional(this->choice()) : std::nullopt;
    m_state = TransferState::preparing(m_settings.copyOnly());
    m_survey.follow();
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
    // The listing the home screen holds serves when the phone is known not to have changed since; else it is
    // listed again.
    QCoro::Task<std::optional<DeviceWatch::HeldListing>> looking = m_devices.listingForRun(device);
    std::optional<DeviceWatch::HeldListing> held = co_await std::move(looking);
    try {
        if (held) {
            units = *held->units;
            unreadable = std::move(held->unreadable);
            route = std::move(held->route);
            otherFiles = std::move(held->otherFiles);
        } else {
            DeviceListing listing = co_await m_deviceService.enumerateMedia(device);
            units = MediaGrouper::group(listing.items);
            unreadable = std::move(listing.unreadable);
            route = std::move(listing.route);
            otherFiles = std::move(listing.otherFiles);
        }
        held.reset();
        if (choice)
            std::erase_if(units, [&choice](const MediaUnit &unit) { return !choice->isChosenKey(GroupChoice::groupKey(unit)); });
    } catch (const DeviceAccessException &failure) {
        endInError(u"Could not list the device files: "_s + failure.message());
        co_return;
    } catch (const std::exception &failure) {
        // Not a device-access failure, but the transfer still has to reach an end phase.
        endInError(u"Could not list the device files: "_s + textOf(failure));
        co_return;
    }

    // The listing as it crossed from the device is gone now; what it took is not kept for the run.
    returnFreedMemory();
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
    m_survey.follow();
    notify();
    co_await refreshDevices();
}

} // namespace tarvane::app
