#pragma once

#include "app/models/app_settings.h"
#include "app/models/local_timestamp.h"
#include "app/models/log_entry.h"
#include "app/models/transfer_plan.h"
#include "app/models/transfer_state.h"
#include "app/services/delete_mode.h"
#include "app/services/destination/folder_files.h"
#include "app/services/file_system_error.h"
#include "app/services/jpg_copy.h"
#include "app/services/transfer/placed_file.h"
#include "app/services/presence_check.h"
#include "app/services/transfer/staged_file.h"
#include "app/services/transfer/unit_ledger.h"
#include "engine/encodable_value.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QThreadPool;

namespace tarvane::engine {
class EventSubscription;
} // namespace tarvane::engine

namespace tarvane::app {

class CopyQueue;
class Destination;
class DriveCheck;
class HeicConverter;
class LogService;
class ManifestService;
class WpdChannel;
class RunFolder;

// One transfer, from the lock on its destination to the end phase it publishes (see TransferService for what a
// run does and promises). Everything of the run lives here and is released when it ends: its folders (the
// destination, and a backup folder when there is one: each a RunFolder with its lock, log and checksum list), the
// device reads ahead, the conversions, the progress subscription. A run of several folders is the same code as a
// run of one.
//
// With a backup folder the device is read once: each verified staging copy is copied into the backup's staging
// folder and placed there under the same rules, read back against the device's digest. A backup that fails for a
// file keeps that file's unit on the device; one that fails as a whole (full, gone, read-only) takes no more files,
// and the run goes on into the destination alone.
//
// A unit's originals are deleted only through the tickets its UnitLedger hands out once every file of the unit is
// placed (in both folders) and its rows, checksum lines and folders are durable; what became of each original
// then follows.
class TransferRun
{
public:
    using Listener = std::function<void(const TransferState &)>;
    using Clock = std::function<LocalTimestamp()>;
    // Told of each device file the destination holds a verified copy of (placed now or found there), with its
    // unit's key and the copy's path: the screens make pictures from it without asking the device.
    using PlacedListener = std::function<void(const QString &groupKey, const QString &path)>;

    struct Setup {
        WpdChannel &channel;
        Clock clock;
        QThreadPool *conversionPool;
        DriveCheck &drives;
        TransferPlan plan;
        AppSettings settings;
        Listener onUpdate;
        // Every backup folder; empty: the settings' one, if any. The window and the command line give one at most.
        std::vector<QString> backups{};
        bool cancelled = false; // a cancel asked for before the run began
        PlacedListener onPlaced{};
    };

    explicit TransferRun(Setup setup);
    ~TransferRun();
    TransferRun(const TransferRun &) = delete;
    TransferRun &operator=(const TransferRun &) = delete;

    // Runs the transfer once; never throws. Every way out cleans up first; the end phase is the last snapshot.
    [[nodiscard]] QCoro::Task<TransferState> run();

    // Stops the run at the next file boundary and asks the host to stop the copy under way.
    void cancel();

    [[nodiscard]] const TransferState &state() const { return m_state; }

private:
    enum class UnitsEnd { finished, disconnected };
    // What the deletion of one original came to.
    struct Deletion {
        bool deleted = false;
        QString detail{};         // the kept reason when not deleted
        bool keepTheRest = false; // the unit's originals not yet deleted stay too
    };
    // The unit being handled, as its rows and its files' placing read it.
    struct UnitContext {
        QString groupKey;                    // its primary's object id
        QStringList folder;                  // below each folder of the run
        std::optional<QDate> filedByToday{}; // the day an undated unit is filed under; none for a dated one
        bool filedByPhoneDate = false;       // its primary was read and says nothing of when it was taken
        QString folderDate{};                // when the date it was taken put it elsewhere than the phone's: both
    };
    // A file the run will not read: where it is in each folder of the run (no name in one that takes no more files).
    using Unread = std::vector<HeldFile>;

    // Opening: the folders, the room check, the logs. Completes with why the run cannot start.
    QCoro::Task<std::optional<QString>> start();
    // The folders named for the run: the destination, then each backup folder; why one cannot be, in words.
    QCoro::Task<std::optional<QString>> refuseFolders(const QString &path, const std::vector<QString> &backups, const QString &runId);
    QCoro::Task<std::optional<QString>> checkSpace();
    // The quick check in one folder (into its present) and why what the run will write there does not fit.
    QCoro::Task<std::optional<QString>> surveyFolder(RunFolder &folder, bool withJpgs);
    // What the user reads when the destination failed as a whole: moved, read-only, full (which of bytes or files).
    QCoro::Task<QString> destinationFailureText(FileSystemError error);
    QCoro::Task<UnitsEnd> runUnits();
    QCoro::Task<UnitsEnd> copyUnits();
    // Which of the unit's files the run found in its folders when it started are still there now in every folder
    // that takes files, by name.
    QCoro::Task<std::vector<std::optional<Unread>>> unreadOfUnit(std::size_t position, const std::vector<MediaItem> &items);
    [[nodiscard]] PlacedFile unreadFile(const MediaItem &item, const Unread &names) const;
    // The folder of a unit whose primary was just staged: the date it was taken, as the staged copy says, else the
    // phone's date (the folder the unit has already), else today's.
    QCoro::Task<> fileByCaptureDate(const MediaItem &item, const StagedFile &primary, UnitContext &unit);
    // Parameters by value: the copy may outlive the caller's loop iteration.
    QCoro::Task<StagedFile> stage(MediaItem item);
    // Places the staged file in every folder of the run: each backup folder's staging copy is made before the
    // destination's is placed (placing moves it away); each is read back from its own disk against the device's digest.
    // A file placed in every folder that takes it, or why the destination could not take it.
    struct Placing {
        std::optional<PlacedFile> file{};
        std::optional<QString> failure{};
    };
    QCoro::Task<Placing> place(const MediaItem &item, const StagedFile &staged, const QStringList &folder);
    // Said once in the destination's log (the lost folder's own cannot be trusted to take it) and on screen.
    void backupLost(const RunFolder &folder, const QString &why);
    // After a file failed: a destination that moved away ends the run rather than fail every file after it.
    QCoro::Task<> ensureDestinationAfterFailure();
    // Before a unit: the same, at most once a second.
    QCoro::Task<> ensureDestinationInPlace();
    // A unit whose files are all placed: in move mode its originals go through the ledger.
    QCoro::Task<> settleUnit(std::vector<PlacedFile> placed, const UnitContext &unit);
    QCoro::Task<> settleCopyOnly(const std::vector<PlacedFile> &placed, const UnitContext &unit);
    // The device is asked once, before the first deletion of the run, whether it allows any.
    QCoro::Task<> askDeletionAllowed(UnitLedger &ledger);
    QCoro::Task<Deletion> deleteOriginal(const DeletionTicket &ticket);
    QCoro::Task<bool> isConnected();
    // Hands the rows and checksum lines kept so far to the system; durable also syncs them and the folders files
    // were placed in. The destination's failure is thrown; a backup folder's loses it.
    QCoro::Task<> flushRecords(bool durable);
    void noteManifest();
    // The end: conversions finished, folder rows, everything durable, the staging folder and lock given up.
    QCoro::Task<std::optional<QString>> finish(std::optional<QString> failure, UnitsEnd end);
    QCoro::Task<> closeFolders();

    void startConversion(const PlacedFile &placed, const UnitContext &unit);
    void tellPlaced(const PlacedFile &placed, const UnitContext &unit) const;
    QCoro::Task<> convertAndRecord(FileTarget heic, QString source, QString objectId, QString groupKey);
    [[nodiscard]] LogEntry placedRow(const PlacedFile &placed, const UnitContext &unit, bool deleted, const QString &detail) const;
    // What a placed file adds to the counts shown.
    [[nodiscard]] static TransferStateChanges placedCounts(const PlacedFile &placed, bool deleted);
    // The row to the log (kept until the next flush) and to the screen with what it adds to the counts.
    void record(LogEntry entry, const TransferStateChanges &counted);
    // The row to the log of each folder of the run that takes files, kept until the next flush.
    void appendRow(const LogEntry &entry);
    void show(LogEntry entry, const TransferStateChanges &counted);
    // objectId: the device file the row is about (groupKey: its unit's), empty for none.
    void recordFailed(const QString &source, const QString &why, const QString &objectId = {}, const QString &groupKey = {});
    void recordForeignStagingEntries();
    // The first row: which library and port the device was read through, when it was read through libgphoto2.
    void recordDeviceRoute();
    // A note for each file the listing named that is no media and stays on the device, and one for those it did not
    // name; for the log only, as the home screen already counted them.
    void recordOtherFiles();
    // A row for each folder the device could not list and each file it could not describe, and one for those it
    // did not name: together as many failed rows as the listing counted.
    void recordUnreadable(bool finished);
    void refuseDeletion();
    // The summary says once that the phone converted photos as it sent them.
    void notePhoneConverted();
    void onProgress(const engine::EncodableMap &event);
    [[nodiscard]] double progressSoFar(const std::string &objectId) const;
    void emitState(TransferState state);
    [[nodiscard]] bool readsEveryFile() const;
    [[nodiscard]] RunFolder &destination() const { return *m_folders.front(); }

    WpdChannel &m_channel;
    DriveCheck &m_drives;
    Clock m_clock;
    QThreadPool *m_conversionPool;
    DeviceInfo m_device;
    AppSettings m_settings;
    std::vector<MediaUnit> m_units;
    UnreadableParts m_unreadable;
    DeviceRoute m_route;
    OtherFiles m_otherFiles;
    Listener m_onUpdate;
    PlacedListener m_onPlaced;
    std::vector<QString> m_givenBackups; // see Setup::backups

    bool m_cancelled = false;
    DeleteMode m_deleteMode = DeleteMode::unknown;
    TransferState m_state;
    // [0] the destination, then each backup folder; m_folderList the same, for the ledger.
    std::vector<std::unique_ptr<RunFolder>> m_folders;
    std::vector<RunFolder *> m_folderList;
    std::unique_ptr<HeicConverter> m_converter;
    std::vector<QCoro::Task<>> m_conversions;
    std::unique_ptr<CopyQueue> m_copies;
    std::unique_ptr<engine::EventSubscription> m_progress;
    // [unit][item]: the name it was found under at the start in the destination, when every folder of the run
    // held it (copy-only runs without verify-all read none of these).
    Presence m_unread;
    std::vector<QStringList> m_unitFolders;
    int m_rowsUnsynced = 0;
    std::optional<std::string> m_currentObjectId; // the file whose copy progress is shown
    // The latest fraction of each copy under way or read ahead, so a file read ahead shows as far as it got.
    std::map<std::string, double, std::less<>> m_copyProgress;
    std::int64_t m_filesPassed = 0;    // files of the units passed so far, tried or not
    std::int64_t m_bytesPassed = 0;    // reported sizes of the files started so far
    std::int64_t m_fileStartBytes = 0; // those of the files before the current one
    std::optional<std::chrono::steady_clock::time_point> m_destinationSeen; // last seen where the run opened it
};

} // namespace tarvane::app
