#pragma once

#include "app/controllers/wake_list.h"
#include "app/models/app_settings.h"
#include "app/models/device_info.h"
#include "app/models/group_choice.h"
#include "app/services/destination_check.h"
#include "app/services/presence_check.h"
#include "app/services/space_check.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace tarvane::app {

class DeviceWatch;
class DriveCheck;
class MountWatch;

// How often a DestinationSurvey looks (declared outside it, to be a default argument of its constructor).
struct DestinationSurveyIntervals {
    // How often the folders are looked at again while the home screen shows.
    std::chrono::milliseconds look{5000};
};

// What the home screen shows of the destination and the backup folder, looked at off the UI thread: free space,
// what keeps a run from starting, how many of the ready device's files are new, and which groups the next run
// takes. Looked at again every few seconds while the home screen shows (a disk that fills), whenever something
// is mounted or unmounted, and right before a run is confirmed.
//
// It runs on the UI thread; whoever owns it outlives its operations' waits.
class DestinationSurvey
{
public:
    using DebugSink = std::function<void(const QString &line)>;

    // What the looks are made with.
    struct Tools {
        QThreadPool *pool;            // the disk work runs here
        DriveCheck &drives;           // the runs' own: a folder once seen on a drive needs that drive from then on
        std::function<QDate()> today; // the folder an undated file goes to, as a run would date it
    };
    using Intervals = DestinationSurveyIntervals;
    // What the survey asks of its owner.
    struct Hooks {
        std::function<bool()> idle;    // no transfer is under way
        std::function<void()> changed; // something shown changed
        DebugSink debug;
    };
    // What the home screen shows of the destination.
    struct Look {
        std::optional<std::int64_t> free{};
        std::optional<std::int64_t> newFiles{};
        std::optional<std::int64_t> alreadyThere{};
        bool counting = false;
        bool checked = false; // looked at since the folders or the device last changed
        std::optional<QString> problem{};
        std::optional<std::int64_t> backupFree{};
        std::optional<QString> backupProblem{};
        // The folders the last look found not there yet (a run makes them).
        QStringList absent{};
        friend bool operator==(const Look &, const Look &) = default;
    };

    // The pool every program's disk work shares, and today by this computer's clock, with these drives.
    [[nodiscard]] static Tools onThisComputer(DriveCheck &drives);

    // The settings are the owner's, read at each look.
    DestinationSurvey(DeviceWatch &devices, const AppSettings &settings, Tools tools, Hooks hooks, Intervals intervals = {});
    ~DestinationSurvey();
    DestinationSurvey(const DestinationSurvey &) = delete;
    DestinationSurvey &operator=(const DestinationSurvey &) = delete;

    [[nodiscard]] const Look &look() const { return m_look; }
    [[nodiscard]] const GroupChoice &choice() const { return m_choice; }
    // Changes the choice, then what the chosen groups need and whether that fits; notifies.
    void changeChoice(const std::function<void(GroupChoice &)> &change);
    // The streamed listing grew (every group so far): the choice takes the new groups, and what the user chose
    // among the earlier ones stays. Notifies nobody: the listing's owner does. While the folders can be counted,
    // the groups so far are looked for in them too (one look at a time), and their marks follow.
    void takeGrowth(std::shared_ptr<const std::vector<MediaUnit>> units);

    // Whether the folders are looked at at all (see TransferController::setSurveysDestination).
    void setOn(bool on) { m_on = on; }
    [[nodiscard]] bool on() const { return m_on; }
    // Whether the home screen is in view: the folders are followed only then.
    void setHomeScreenShown(bool shown);
    // Starts or stops following the folders, as the screen, the switch and the transfer say.
    void follow();

    // A whole new look: free space, problems, then the count of what is new. Started without waiting; a newer
    // look voids an older one.
    void start();
    // The quick look again (drive, room, writable, free; no count), with the last count's need for space.
    [[nodiscard]] QCoro::Task<> lookAgain();
    // Waits for a count under way, looks again, and waits for the count that look may start; false when the survey
    // went meanwhile.
    [[nodiscard]] QCoro::Task<bool> settleBeforeStart();
    // The backup folder alone, for a run without the survey; false when the survey went meanwhile.
    [[nodiscard]] QCoro::Task<bool> lookAtBackupAlone();

private:
    // The checks of the settings' folders, each present when that folder is set (and asked for).
    struct FolderChecks {
        std::optional<DestinationCheck> destination{};
        std::optional<DestinationCheck> backup{}; // its problem in the words backupProblem gives
        QStringList absent{};
    };
    QCoro::Task<> survey();
    // checkDestination() of both folders, and backupRefusal(), in one go on the pool.
    QCoro::Task<FolderChecks> checkFolders(const AppSettings &settings, bool destinationToo = true);
    // The device's groups, made the choice's when they are new; none when they could not be listed.
    QCoro::Task<std::shared_ptr<const std::vector<MediaUnit>>> listGroups(DeviceInfo device);
    // Completes once no count is under way (or a transfer began); false when the survey went meanwhile.
    QCoro::Task<bool> countDone();
    // A new listing or new marks: the choice starts again with every new group, unless the user chose among the
    // same groups already, whose choice stays with the new marks.
    void takeListing(std::shared_ptr<const std::vector<MediaUnit>> units, std::vector<bool> there);
    // What the chosen groups need, from the last count.
    void measureChoice();
    // Looks for the grown listing's groups in the folders and marks those there, then looks again while it grew.
    QCoro::Task<> markGrowth();
    // Notifies only when what the home screen shows changes.
    void show(Look look);

    DeviceWatch &m_devices;
    const AppSettings &m_settings;
    Tools m_tools;
    Hooks m_hooks;
    bool m_on = false;
    bool m_homeScreenShown = false;
    Look m_look;
    std::optional<SpaceNeed> m_need;       // what the last count found a run would write
    std::optional<SpaceNeed> m_needInBackup; // and in the backup folder
    // What the last count found each folder would need for a run that takes some of the groups.
    std::function<SpaceNeed(const NewFilesLook::Takes &)> m_needOf;
    std::function<SpaceNeed(const NewFilesLook::Takes &)> m_needInBackupOf;
    GroupChoice m_choice;
    bool m_grown = false; // the choice's groups are a streamed listing's so far
    bool m_markingGrowth = false;
    std::uint64_t m_survey = 0; // the newest survey's number
    QTimer m_lookTimer;
    std::unique_ptr<MountWatch> m_mountWatch;
    WakeList m_countEnded;
    // A look still waiting when the survey goes must not touch it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace tarvane::app
