#pragma once

#include "app/models/app_settings.h"
#include "app/models/device_event.h"
#include "app/models/device_holder.h"
#include "app/models/device_info.h"
#include "app/models/device_scan_result.h"
#include "app/models/device_status.h"
#include "app/models/group_choice.h"
#include "app/models/transfer_rate.h"
#include "app/models/transfer_state.h"
#include "app/services/destination_check.h"
#include "app/services/presence_check.h"
#include "app/services/space_check.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>

#include <chrono>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvane::app {

class DeviceService;
class DirectoryPicker;
class MountWatch;
class PreviewCache;
class SettingsService;
class TransferService;

// Everything the screens show and every action they take. Screens read the fields, call the
// operations, and rebuild when notified; the controller only coordinates the services.
//
// It runs on the UI thread and lives as long as the application: operations use it after their waits.
class TransferController
{
public:
    using Listener = std::function<void()>;
    using ListenerId = std::size_t;
    // Receives the one debug line each device search (and each device event) writes; standard output by default.
    using DebugSink = std::function<void(const QString &line)>;

    TransferController(DeviceService &deviceService, TransferService &transferService,
                       std::unique_ptr<SettingsService> settingsService, std::unique_ptr<DirectoryPicker> directoryPicker,
                       DebugSink debugSink = writeToStandardOutput);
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
    [[nodiscard]] DeviceStatus deviceStatus() const { return m_deviceStatus; }
    [[nodiscard]] const std::optional<DeviceInfo> &device() const { return m_device; }
    // Every Apple device the last search found; device() is the one chosen among them.
    [[nodiscard]] const std::vector<DeviceInfo> &appleDevices() const { return m_appleDevices; }
    // Present only while the status is ready.
    [[nodiscard]] const std::optional<MediaSummary> &summary() const { return m_summary; }
    // How many of the device's files the destination does not hold yet, by name, size and date, for the
    // chosen layout: none while they are counted, when no device is ready, or when they could not be counted.
    [[nodiscard]] const std::optional<std::int64_t> &newFiles() const { return m_look.newFiles; }
    // How many it holds already (see NewFilesLook), known when newFiles() is.
    [[nodiscard]] const std::optional<std::int64_t> &filesAlreadyThere() const { return m_look.alreadyThere; }
    [[nodiscard]] bool countingNewFiles() const { return m_look.counting; }
    // The bytes free where the destination is (or will be made); none when unknown.
    [[nodiscard]] const std::optional<std::int64_t> &destinationFree() const { return m_look.free; }
    // The same for the backup folder, while one is set.
    [[nodiscard]] const std::optional<std::int64_t> &backupFree() const { return m_look.backupFree; }
    // Why a run to the destination cannot start, known before it is tried: its drive is not connected, it cannot be
    // written, another transfer holds it, or what is new does not fit.
    [[nodiscard]] const std::optional<QString> &destinationProblem() const { return m_look.problem; }
    // Why the backup folder cannot take the run: the same as for the destination, prefixed "Backup folder: ", or
    // backupRefusal()'s words (it is the destination, inside it or holds it). Known also without the survey once
    // checkBeforeStart() has looked.
    [[nodiscard]] const std::optional<QString> &backupProblem() const { return m_look.backupProblem; }
    // The destination's problem, else the backup folder's. canStart() is false while there is one.
    [[nodiscard]] const std::optional<QString> &startProblem() const
    {
        return m_look.problem ? m_look.problem : m_look.backupProblem;
    }
    // A copy would do nothing: copy-only without verify-all, and the folder holds every file of the device already.
    // canStart() is false then. (A move still has work: it deletes the originals already in the folder.)
    [[nodiscard]] bool nothingNew() const;
    // Whether searches and destination changes are followed by a look at the destination (free space, new
    // files, what would keep a run from starting). The window turns it on; a run started from the command line
    // goes on at once and needs none: its run says itself what keeps it from starting.
    void setSurveysDestination(bool on) { m_surveysDestination = on; }
    // While the home screen is shown, the destination is looked at again every kDestinationLookInterval (a disk
    // that fills) and whenever something is mounted or unmounted.
    static constexpr std::chrono::milliseconds kDestinationLookInterval{5000};
    // Waits for a count under way, looks at the destination and the backup folder again (drive, room, whether it can
    // be written and is free) and completes with canStart(): what may have changed since the home screen last looked,
    // and whether what is new fits, is known before a run is confirmed. Without the survey (a run started from the
    // command line, whose run checks its destination itself) only the backup folder is looked at.
    [[nodiscard]] QCoro::Task<bool> checkBeforeStart();
    static constexpr std::chrono::milliseconds kCountWait{100};

    // The text shown with status error.
    [[nodiscard]] const std::optional<QString> &deviceError() const { return m_deviceError; }
    [[nodiscard]] const std::optional<QString> &diagnostics() const { return m_diagnostics; }

    // Who holds the device while the status is busy (another program has it open); none otherwise.
    [[nodiscard]] const std::optional<DeviceHolder> &holder() const { return m_access.holder; }
    // Whether releaseDevice() runs.
    [[nodiscard]] bool releasing() const { return m_releasing; }
    // Why the last releaseDevice() could not make the holder let go, in the host's words; none once it did, or
    // once the device is no longer busy.
    [[nodiscard]] const std::optional<QString> &releaseError() const { return m_releaseError; }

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
    [[nodiscard]] const GroupChoice &choice() const { return m_choice; }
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
    [[nodiscard]] HotplugSource hotplugSource() const { return m_hotplugSource; }
    // An event of the host's device stream, written as a debug line. A "monitor" event sets hotplugSource() and
    // notifies. An "added" or "removed" one leads to one quiet look (pollDevices) kDeviceEventSettle after the
    // first event of a burst (a phone comes up as several devices and interfaces), put off while another search
    // runs; during a transfer to none, as the search after the transfer sees the phones as they are then.
    void takeDeviceEvent(const DeviceEvent &event);
    static constexpr std::chrono::milliseconds kDeviceEventSettle{300};

    // A phone that is locked or does not trust this computer yet (deviceStatus().isLocked()).
    //
    // Whether the home screen is in view; the screen says so as it is shown and hidden (not shown until then).
    void setHomeScreenShown(bool shown);
    // While the phone stays locked, no transfer runs and the home screen is shown, the device is looked at again
    // kLockedLookInterval after each search ends: a quiet search, which notifies nobody and writes no debug line
    // while it finds the phone as it was, so the screen does not flicker and turns ready by itself once the phone
    // can be read. Never while busy (another program holds the phone; unlocking it changes nothing).
    static constexpr std::chrono::milliseconds kLockedLookInterval{1500};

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
    // Preparing (notified at once), list and group the device's files, run the transfer publishing each
    // state, end with its final state. Ignored unless canStart() holds and a device is known.
    [[nodiscard]] QCoro::Task<> startTransfer();
    // Asks the transfer to stop; also stops one that is still preparing. Safe to repeat.
    void cancel();
    // Back to the idle state (notified), then a new device search.
    [[nodiscard]] QCoro::Task<> finishTransfer();

    static void writeToStandardOutput(const QString &line);

private:
    // What a scan tells of how the device is reached and who holds it.
    struct DeviceAccess {
        std::optional<DeviceHolder> holder{}; // with status busy
        QString port{};
        QString library{};

        [[nodiscard]] static DeviceAccess of(const DeviceScanResult &scan);
        friend bool operator==(const DeviceAccess &, const DeviceAccess &) = default;
    };

    void notify();
    // The search; showSearching publishes status searching first. quietWhenUnchanged: when it finds what is
    // shown already, nobody is notified and no debug line is written.
    QCoro::Task<> search(bool showSearching, bool quietWhenUnchanged = false);
    // The look that device events lead to, once they have settled.
    void lookAfterDeviceEvents();
    // Arms the next look at a locked phone when one is due (see kLockedLookInterval), stops it otherwise.
    void followLockedDevice();
    void lookAgainAtLockedDevice();
    void writeDebugLine();
    // Looks at the destination for the home screen, off the UI thread: its free space, then how many of the
    // ready device's files are new to it. Started without waiting; a newer look voids an older one.
    void startDestinationSurvey();
    QCoro::Task<> surveyDestination();
    // The quick look again (drive, room, writable, free; no count), with the last count's need for space.
    QCoro::Task<> lookAgainAtDestination();
    // Completes once no count is under way; false when the controller went meanwhile.
    QCoro::Task<bool> countDone();
    // The checks of the settings' folders, each present when that folder is set (and asked for).
    struct FolderChecks {
        std::optional<DestinationCheck> destination{};
        std::optional<DestinationCheck> backup{}; // its problem in the words backupProblem() gives
    };
    // checkDestination() of both folders, and backupRefusal(), in one go on the pool.
    QCoro::Task<FolderChecks> checkFolders(const AppSettings &settings, bool destinationToo = true);
    // The backup folder alone, for a run without the survey.
    QCoro::Task<> lookAtBackupAlone();
    // The device's files grouped, listed once for each search that found the device anew.
    QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> unitsOf(DeviceInfo device);
    // unitsOf(), made the choice's groups when they are new; none when they could not be listed.
    QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> listGroups(DeviceInfo device);
    // What the home screen shows of the destination.
    struct DestinationLook {
        std::optional<std::int64_t> free{};
        std::optional<std::int64_t> newFiles{};
        std::optional<std::int64_t> alreadyThere{};
        bool counting = false;
        bool checked = false; // looked at since the folders or the device last changed
        std::optional<QString> problem{};
        std::optional<std::int64_t> backupFree{};
        std::optional<QString> backupProblem{};
        friend bool operator==(const DestinationLook &, const DestinationLook &) = default;
    };
    // Notifies only when what the home screen shows of the destination changes.
    void showSurvey(DestinationLook look);
    // Follows the destination while the home screen is shown (see kDestinationLookInterval).
    void followDestination();
    // A new listing or new marks: the choice starts again with every new group, unless the user chose among the
    // same groups already, whose choice stays with the new marks.
    void takeListing(std::shared_ptr<const std::vector<MediaUnit>> units, std::vector<bool> there);
    // After a change of the choice: what the chosen groups need, and whether it fits.
    void choiceChanged();
    // Ends the transfer in phase error with message, keeping every counter.
    void endInError(const QString &message);
    // Makes a search's access current; a device no longer held leaves no release failure behind.
    void showAccess(DeviceAccess access);

    DeviceService &m_deviceService;
    TransferService &m_transferService;
    std::unique_ptr<SettingsService> m_settingsService;
    std::unique_ptr<DirectoryPicker> m_directoryPicker;
    DebugSink m_debugSink;

    std::vector<std::pair<ListenerId, Listener>> m_listeners;
    ListenerId m_nextListenerId = 0;

    TransferState m_state = TransferState::initial();
    TransferRate m_rate;
    AppSettings m_settings;
    std::optional<QString> m_settingsProblem;
    bool m_settingsUnread = false;
    DeviceStatus m_deviceStatus = DeviceStatus::unknown;
    std::optional<DeviceInfo> m_device;
    std::vector<DeviceInfo> m_appleDevices;
    std::optional<QString> m_chosenDeviceId;
    bool m_searching = false;
    std::optional<MediaSummary> m_summary;
    std::optional<QString> m_deviceError;
    std::optional<QString> m_diagnostics;
    DeviceAccess m_access;
    bool m_releasing = false;
    std::optional<QString> m_releaseError;
    DestinationLook m_look;
    std::optional<SpaceNeed> m_need;       // what the last count found a run would write
    std::optional<SpaceNeed> m_backupNeed; // and in the backup folder
    // What the last count found each folder would need for a run that takes some of the groups.
    std::function<SpaceNeed(const NewFilesLook::Takes &)> m_needOf;
    std::function<SpaceNeed(const NewFilesLook::Takes &)> m_backupNeedOf;
    GroupChoice m_choice;
    std::unique_ptr<PreviewCache> m_previews;
    bool m_surveysDestination = false;
    std::uint64_t m_survey = 0; // the newest survey's number
    std::uint64_t m_found = 0;  // counts the searches that showed something new
    struct Listed {
        QString deviceId{};
        std::uint64_t found = 0;
        std::shared_ptr<const std::vector<MediaUnit>> units{};
    };
    Listed m_listed;
    QTimer m_destinationLook;
    std::unique_ptr<MountWatch> m_mountWatch;
    HotplugSource m_hotplugSource = HotplugSource::unknown;
    QTimer m_deviceEventSettle;
    bool m_homeScreenShown = false;
    QTimer m_lockedLook;
    // A survey still waiting when the controller goes (a test's end) must not touch it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace tarvane::app
