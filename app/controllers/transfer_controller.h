#pragma once

#include "app/controllers/destination_survey.h"
#include "app/controllers/device_watch.h"
#include "app/models/app_settings.h"
#include "app/models/device_event.h"
#include "app/models/device_holder.h"
#include "app/models/device_info.h"
#include "app/models/device_scan_result.h"
#include "app/models/device_status.h"
#include "app/models/group_choice.h"
#include "app/models/transfer_rate.h"
#include "app/models/transfer_state.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvane::app {

class DeviceService;
class DirectoryPicker;
class PreviewCache;
class SettingsService;
class TransferService;

// How often the controller's parts look again; tests make them short.
struct TransferControllerIntervals {
    DeviceWatchIntervals devices{};
    DestinationSurveyIntervals destination{};
};

// Everything the screens show and every action they take. Screens read the fields, call the
// operations, and rebuild when notified; the controller only coordinates its parts: the device watch (which
// phone, in what state), the destination survey (what the folders can take) and the transfer run.
//
// It runs on the UI thread and lives as long as the application: operations use it after their waits.
class TransferController
{
public:
    using Listener = std::function<void()>;
    using ListenerId = std::size_t;
    // Receives the one debug line each device search (and each device event) writes; standard output by default.
    using DebugSink = std::function<void(const QString &line)>;

    using Intervals = TransferControllerIntervals;

    TransferController(DeviceService &deviceService, TransferService &transferService, DestinationSurvey::Tools surveyTools,
                       std::unique_ptr<SettingsService> settingsService, std::unique_ptr<DirectoryPicker> directoryPicker,
                       DebugSink debugSink = writeToStandardOutput, Intervals intervals = {});
    ~TransferController();
    TransferController(const TransferController &) = delete;
    TransferController &operator=(const TransferController &) = delete;

    // Listeners are called synchronously, in the order they were added, after each change.
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

    [[nodiscard]] const TransferState &state() const { return m_state; }
    // Speed, time left and elapsed time of the current or last transfer.
    [[nodiscard]] const TransferRate &rate() const { return m_rate; }
    // The clock the rate is measured with; tests give one they move themselves.
    void setRateClock(TransferRate::Clock clock) { m_rate = TransferRate(std::move(clock)); }
    [[nodiscard]] const AppSettings &settings() const { return m_settings; }
    [[nodiscard]] DeviceStatus deviceStatus() const { return found().status; }
    [[nodiscard]] const std::optional<DeviceInfo> &device() const { return found().device; }
    // Every Apple device the last search found; device() is the one chosen among them.
    [[nodiscard]] const std::vector<DeviceInfo> &appleDevices() const { return found().apple; }
    // Present only while the status is ready; with the live photos counted once the device's listing is known.
    [[nodiscard]] std::optional<MediaSummary> summary() const;
    // How many of the device's files the destination does not hold yet, by name, size and date, for the
    // chosen layout: none while they are counted, when no device is ready, or when they could not be counted.
    [[nodiscard]] const std::optional<std::int64_t> &newFiles() const { return look().newFiles; }
    // How many it holds already (see NewFilesLook), known when newFiles() is.
    [[nodiscard]] const std::optional<std::int64_t> &filesAlreadyThere() const { return look().alreadyThere; }
    [[nodiscard]] bool countingNewFiles() const { return look().counting; }
    // The bytes free where the destination is (or will be made); none when unknown.
    [[nodiscard]] const std::optional<std::int64_t> &destinationFree() const { return look().free; }
    // The same for the backup folder, while one is set.
    [[nodiscard]] const std::optional<std::int64_t> &backupFree() const { return look().backupFree; }
    // Why a run to the destination cannot start, known before it is tried: its drive is not connected, it cannot be
    // written, another transfer holds it, or what is new does not fit.
    [[nodiscard]] const std::optional<QString> &destinationProblem() const { return look().problem; }
    // Why the backup folder cannot take the run: the same as for the destination, prefixed "Backup folder: ", or
    // backupRefusal()'s words (it is the destination, inside it or holds it). Known also without the survey once
    // checkBeforeStart() has looked.
    [[nodiscard]] const std::optional<QString> &backupProblem() const { return look().backupProblem; }
    // The destination's problem, else the backup folder's. canStart() is false while there is one.
    [[nodiscard]] const std::optional<QString> &startProblem() const
    {
        return look().problem ? look().problem : look().backupProblem;
    }
    // Whether the last look found this folder (the destination or the backup folder) not there yet: a run makes it.
    [[nodiscard]] bool folderNotMadeYet(const QString &folder) const { return look().absent.contains(folder); }
    // A copy would do nothing: copy-only without verify-all, and the folder holds every file of the device already.
    // canStart() is false then. (A move still has work: it deletes the originals already in the folder.)
    [[nodiscard]] bool nothingNew() const;
    // Whether searches and destination changes are followed by a look at the destination (free space, new
    // files, what would keep a run from starting). The window turns it on; a run started from the command line
    // goes on at once and needs none: its run says itself what keeps it from starting.
    // The window's searches look only at the top of the phone and its listing streams in, folder by folder (see
    // DeviceWatch::setStreams); a run from the command line counts every file in its search.
    void setSurveysDestination(bool on)
    {
        m_survey.setOn(on);
        m_devices.setStreams(on);
    }
    // How far the streamed listing of the device is; running while it is listed, and Start waits for its end.
    [[nodiscard]] const DeviceWatch::ListingProgress &listing() const { return m_devices.listing(); }
    // While the home screen is shown, the destination is looked at again every few seconds (a disk that fills, see
    // DestinationSurvey::Intervals) and whenever something is mounted or unmounted.
    // Waits for a count under way, looks at the destination and the backup folder again (drive, room, whether it can
    // be written and is free) and completes with canStart(): what may have changed since the home screen last looked,
    // and whether what is new fits, is known before a run is confirmed. Without the survey (a run started from the
    // command line, whose run checks its destination itself) only the backup folder is looked at.
    [[nodiscard]] QCoro::Task<bool> checkBeforeStart();

    // The text shown with status error.
    [[nodiscard]] const std::optional<QString> &deviceError() const { return found().error; }
    [[nodiscard]] const std::optional<QString> &diagnostics() const { return found().diagnostics; }

    // Who holds the device while the status is busy (another program has it open); none otherwise.
    [[nodiscard]] const std::optional<DeviceHolder> &holder() const { return found().access.holder; }
    // Whether releaseDevice() runs.
    [[nodiscard]] bool releasing() const { return m_devices.releasing(); }
    // Why the last releaseDevice() could not make the holder let go, in the host's words; none once it did, or
    // once the device is no longer busy.
    [[nodiscard]] const std::optional<QString> &releaseError() const { return m_devices.releaseError(); }

    // Ready device with something to copy, a destination, no transfer running, nothing known against the backup
    // folder, and (when the destination is surveyed) both folders looked at with nothing against a run and some
    // group chosen.
    [[nodiscard]] bool canStart() const;

    // Choosing what to transfer (the window only: a run from the command line takes every group).
    //
    // The ready device's groups, which of them the folders hold already, and which the next run from the window
    // takes: by default every group the folders do not hold. Listed with each search that finds the device anew,
    // marked once the folders are counted; empty while no device is ready or its files could not be listed. A
    // run from the window takes exactly the chosen groups, found again by their first file in its own listing;
    // the free-space check is of what they need. An empty choice (nothing listed) leaves the run to take all.
    [[nodiscard]] const GroupChoice &choice() const { return m_survey.choice(); }
    // The groups are positions in choice().units(). Each notifies.
    void chooseGroups(const std::vector<std::size_t> &units, bool chosen);
    void chooseAllGroups();
    void chooseNewGroups();
    void chooseNoGroups();
    // Groups are listed and none is chosen: Start is off.
    [[nodiscard]] bool nothingChosen() const;
    // The device's small pictures of its files, for the screens. Paused while a transfer runs: the run has the
    // device to itself from the moment it lists the files until it ends.
    [[nodiscard]] PreviewCache &previews() { return *m_previews; }

    // Loads the stored settings; notifies once. A store that cannot be read leaves the first-run settings (with
    // this run's values) in force and says why in settingsProblem(); it is then never written by this run, so that
    // what it holds is not replaced by settings the user never chose.
    [[nodiscard]] QCoro::Task<> init();
    // Why the settings will not be kept: the store could not be read, cannot be written, or a save failed. The
    // settings in force still apply until the program ends.
    [[nodiscard]] const std::optional<QString> &settingsProblem() const { return m_settingsProblem; }
    // Whether the store could not be read at all (settingsProblem() says why).
    [[nodiscard]] bool settingsUnread() const { return m_settingsUnread; }
    // Status searching (notified at once), then the chosen Apple device (else the first) and its scan;
    // notifies at the end.
    [[nodiscard]] QCoro::Task<> refreshDevices();
    // A quiet look for devices plugged in or out while idle: when the Apple devices listed are the same
    // and the last search was ready or found none, nothing changes and nobody is notified (the screen does
    // not flicker); otherwise the search runs again without showing "searching", and notifies only when it
    // finds something else than what is shown. Ignored while a search or a transfer runs.
    [[nodiscard]] QCoro::Task<> pollDevices();
    // While the status is busy: asks the host to make the program holding the device let go of it (the file
    // manager's mount of it is unmounted), with releasing() set (notified), then searches again. A release that
    // fails leaves its reason in releaseError(). Ignored in any other status, or while a search runs.
    [[nodiscard]] QCoro::Task<> releaseDevice();
    // Phones plugged in and pulled out.
    //
    // What the host follows phones coming and going with; unknown until it says. With anything but udev, the
    // home screen looks for phones itself now and then (pollDevices).
    [[nodiscard]] HotplugSource hotplugSource() const { return m_devices.hotplugSource(); }
    // An event of the host's device stream, written as a debug line. A "monitor" event sets hotplugSource() and
    // notifies. An "added" or "removed" one leads to one quiet look (pollDevices) a moment after the first event of
    // a burst (a phone comes up as several devices and interfaces; see DeviceWatch::Intervals), put off while
    // another search runs; during a transfer to none, as the search after the transfer sees the phones as they are
    // then.
    void takeDeviceEvent(const DeviceEvent &event) { m_devices.takeEvent(event); }

    // A phone that is locked or does not trust this computer yet (deviceStatus().isLocked()).
    //
    // Whether the home screen is in view; the screen says so as it is shown and hidden (not shown until then).
    void setHomeScreenShown(bool shown);
    // While the phone stays locked, no transfer runs and the home screen is shown, the device is looked at again
    // a moment after each search ends (see DeviceWatch::Intervals): a quiet search, which notifies nobody and writes
    // no debug line while it finds the phone as it was, so the screen does not flicker and turns ready by itself once
    // the phone can be read. Never while busy (another program holds the phone; unlocking it changes nothing).

    // Makes the Apple device with this id the one transfers use, and searches again.
    [[nodiscard]] QCoro::Task<> chooseDevice(QString id);
    // Opens the folder dialog at the current destination; a chosen folder is saved through updateSettings.
    [[nodiscard]] QCoro::Task<> pickDestination();
    // The same for the backup folder, starting at the current one; a chosen folder turns the backup on.
    [[nodiscard]] QCoro::Task<> pickBackup();
    // No backup folder from now on (stored through updateSettings).
    [[nodiscard]] QCoro::Task<> turnOffBackup();
    // Makes settings current at once, stores them, then notifies. A save that fails keeps them in force and
    // says so in settingsProblem().
    [[nodiscard]] QCoro::Task<> updateSettings(AppSettings settings);
    // Preparing (notified at once), the device's files grouped (the home screen's listing when the phone cannot
    // have changed since, see DeviceWatch::listingForRun; else listed anew), run the transfer publishing each
    // state, end with its final state. Ignored unless canStart() holds and a device is known.
    [[nodiscard]] QCoro::Task<> startTransfer();
    // Asks the transfer to stop; also stops one that is still preparing. Safe to repeat.
    void cancel();
    // Back to the idle state (notified), then a new device search.
    [[nodiscard]] QCoro::Task<> finishTransfer();

    static void writeToStandardOutput(const QString &line);

private:
    [[nodiscard]] const DeviceFindings &found() const { return m_devices.findings(); }
    [[nodiscard]] const DestinationSurvey::Look &look() const { return m_survey.look(); }
    [[nodiscard]] bool idle() const { return m_state.phase() == TransferPhase::idle; }
    void notify();
    // A search made what it found current: the previews follow the device, and the folders are looked at for it.
    void showFound();
    // Ends the transfer in phase error with message, keeping every counter.
    void endInError(const QString &message);

    DeviceService &m_deviceService;
    TransferService &m_transferService;
    std::unique_ptr<SettingsService> m_settingsService;
    std::unique_ptr<DirectoryPicker> m_directoryPicker;

    std::vector<std::pair<ListenerId, Listener>> m_listeners;
    ListenerId m_nextListenerId = 0;

    TransferState m_state = TransferState::initial();
    TransferRate m_rate;
    AppSettings m_settings;
    std::optional<QString> m_settingsProblem;
    bool m_settingsUnread = false;
    std::unique_ptr<PreviewCache> m_previews;
    DeviceWatch m_devices;
    DestinationSurvey m_survey;
};

} // namespace tarvane::app
