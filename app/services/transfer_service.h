#pragma once

#include "app/models/app_settings.h"
#include "app/models/device_info.h"
#include "app/models/device_listing.h"
#include "app/models/local_timestamp.h"
#include "app/models/log_entry.h"
#include "app/models/media_unit.h"
#include "app/models/transfer_state.h"
#include "app/services/copy_queue.h"
#include "app/services/delete_mode.h"
#include "app/services/file_system_error.h"
#include "app/services/heic_converter.h"
#include "app/services/jpg_copy.h"
#include "app/services/manifest_service.h"
#include "app/services/placed_file.h"
#include "app/services/staged_file.h"
#include "engine/encodable_value.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QThreadPool;

namespace tarvane::engine {
class EventSubscription;
} // namespace tarvane::engine

namespace tarvane::app {

class LocalFileSystem;
class LogService;
class WpdChannel;

// Carries out transfers: copies each unit's files through a staging file into their dated folder,
// verifies each copy (sizes, and the host's SHA-256 of what the device sent against the SHA-256 the disk
// reads back), lists it in the run's checksum list, recognises files already there, and in move mode deletes a unit's originals
// only after every file of the unit is placed. Publishes every step as a new TransferState.
// Before the first copy, the run looks at the destination: in copy-only mode a file already there by name,
// size and date (see presence_check.h) is recorded without being read, unless the settings ask to verify all;
// and a run whose other files would not fit does not start.
// With HEIC conversion on, each placed HEIC gets a JPG copy made on a worker pool while the device reads on;
// its row waits for that copy (rows stay in order), and the run ends once every conversion has ended.
// Decisions are made and recorded strictly in order; only the device reads of the next files overlap
// the hashing and placing of the current one (see CopyQueue).
//
// Cancel contract (for the controller):
//   1. prepare() when the transfer is started (when the preparing state is published): it forgets any
//      earlier cancel request and opens the window in which cancel() counts.
//   2. cancel() at any moment after prepare(): before run() begins (while the device is listed and
//      grouped) the request is kept and the run that follows ends `cancelled` without copying a file;
//      during run() it stops the run at the next file boundary (the copy under way is discarded).
//   3. run(). When it completes the window closes; a cancel() outside any window is ignored, so a
//      stray request can never stop a later transfer. run() without prepare() opens its own window.
//   If the transfer never reaches run() (listing failed), the next prepare() starts afresh.
//
// One run at a time. The service and the objects given to it must outlive every run.
class TransferService
{
public:
    using Listener = std::function<void(const TransferState &)>;
    using Clock = std::function<LocalTimestamp()>;

    TransferService(WpdChannel &channel, const LocalFileSystem &fileSystem, LogService &log, Clock clock);
    ~TransferService();
    TransferService(const TransferService &) = delete;
    TransferService &operator=(const TransferService &) = delete;

    // The destination's file system and today's date as runs see them, for what is told before a run.
    [[nodiscard]] const LocalFileSystem &fileSystem() const { return m_fileSystem; }
    [[nodiscard]] QDate today() const { return toQDateTime(m_clock()).date(); }

    // See the cancel contract above.
    void prepare();

    // Runs one transfer and completes with its final state, whose phase is one of:
    //   done, cancelled;
    //   disconnected - a file failed and the device is no longer listed;
    //   error - no destination ("No destination folder selected."), not enough free space for the files not
    //           already there ("Not enough space in /dest: 2.1 GB needed, 1.0 GB free."), or something other than a single file
    //           failed (the log or the destination cannot be written, the bridge broke down); the message
    //           says what, e.g. "Could not write to the destination: No space left on device: /dest/2024".
    // Never throws: every way out cleans up (progress subscription, empty staging folder, log) first and
    // is published to onUpdate as the last snapshot. onUpdate receives every snapshot synchronously.
    // What the device listing could not read is logged first, one failed row per folder, and a run that
    // ends done or cancelled says so in its message.
    [[nodiscard]] QCoro::Task<TransferState> run(DeviceInfo device, Listener onUpdate, AppSettings settings,
                                                 std::vector<MediaUnit> units, UnreadableParts unreadable = {});

    // Asks the running (or prepared) transfer to stop and tells the host to stop the copy under way.
    // Returns at once; a failure of the host's cancel is ignored.
    void cancel();

    // The latest snapshot of the current or last run.
    [[nodiscard]] const TransferState &state() const { return m_state; }

    // True when the host still lists the device; a failing device list counts as gone.
    [[nodiscard]] QCoro::Task<bool> isConnected(DeviceInfo device);

    // Staging file names are the object id with every character outside [A-Za-z0-9_-] replaced by "_":
    // "o1A:2/b" -> "o1A_2_b".
    [[nodiscard]] static QString safeFileName(const QString &text);

    // The staging file's name for an object: its safe name and ".partial". An id too long for a file
    // name (a camera path, say) keeps its first characters and gains a digest of the whole id.
    [[nodiscard]] static QString stagingFileName(const QString &objectId);

    // The single file name a device name stands for: the text after its last "\", "/" or ":", so that
    // "..\..\x.jpg" and "C:\x.jpg" both give "x.jpg". None when nothing usable is left ("", ".", "..").
    [[nodiscard]] static std::optional<QString> targetFileName(const QString &deviceName);

private:
    struct Decision {
        bool deleted = false;
        QString detail;
    };
    // Counter changes that a recorded decision applies to the state current when it is recorded.
    struct Tally {
        std::int64_t copied = 0;
        std::int64_t skipped = 0;
        std::int64_t renamed = 0;
        std::int64_t failed = 0;
        std::int64_t deletedFromDevice = 0;
        std::int64_t keptOnDevice = 0;
        std::int64_t notConverted = 0;
        // A file found without being read: nothing changed on disk for it, so its row need not be flushed on
        // its own (a rerun over a large library would flush once per photo); the next sync or the end does.
        bool unread = false;
    };
    using Conversion = std::optional<QCoro::Task<JpgCopy>>;
    enum class UnitsEnd { finished, disconnected };
    // Finds the files already at the destination (m_unread) and checks the free space for the others; completes
    // with the reason when the run cannot start.
    QCoro::Task<std::optional<QString>> prepareUnits(const AppSettings &settings, const std::vector<MediaUnit> &units);
    // The unit's files that are still at the destination as the start found them, by index; none for the others.
    QCoro::Task<std::vector<std::optional<QString>>> unreadOfUnit(std::size_t position, const std::vector<MediaItem> &items,
                                                                 const QString &targetFolder);
    QCoro::Task<UnitsEnd> runUnits(const DeviceInfo &device, const AppSettings &settings,
                                   const std::vector<MediaUnit> &units);
    QCoro::Task<UnitsEnd> copyUnits(const DeviceInfo &device, const AppSettings &settings,
                                    const std::vector<MediaUnit> &units);
    // Removes a staged file that will not be placed; never throws.
    QCoro::Task<> discardStaged(QString stagingPath);
    // Parameters by value: the copy may outlive the caller's loop iteration.
    QCoro::Task<StagedFile> stage(DeviceInfo device, MediaItem item, QString destination);
    // Verifies and places a staged file; on a file-system failure its staging file is removed first.
    QCoro::Task<PlacedFile> place(const MediaItem &item, const StagedFile &staged, const QString &targetFolder);
    QCoro::Task<PlacedFile> verifyAndPlace(const MediaItem &item, const StagedFile &staged, const QString &targetFolder);
    // Lists a placed file in the run's checksum list; durable before its original may be deleted.
    QCoro::Task<> listInManifest(const PlacedFile &file);
    // What becomes of the original of unit[index], once every file of its unit is placed.
    QCoro::Task<Decision> decideDeletion(const DeviceInfo &device, const AppSettings &settings,
                                         const std::vector<PlacedFile> &unit, std::size_t index);
    QCoro::Task<Decision> deleteFromDevice(const DeviceInfo &device, const MediaItem &item);
    // A placed HEIC's JPG copy, started when conversion is on.
    Conversion startConversion(const PlacedFile &placed);
    QCoro::Task<> recordPlaced(const PlacedFile &placed, bool deleted, const QString &detail, Conversion conversion);
    // Records the row now, or after the rows still waiting for a conversion.
    QCoro::Task<> recordInOrder(LogEntry::Fields row, Tally tally, Conversion conversion);
    // Records the row once the rows before it are recorded and its conversion has ended; the row's detail
    // then names the JPG or says why there is none, and the JPG joins the checksum list.
    QCoro::Task<> recordInTurn(std::optional<QCoro::Task<>> previous, LogEntry::Fields row, Tally tally,
                               Conversion conversion);
    QCoro::Task<> record(LogEntry entry, Tally tally);
    // One failed row for each device folder the listing could not read.
    QCoro::Task<> recordUnreadable(const UnreadableParts &unreadable);
    // Completes with the failure to make the log's last rows durable, if any; nothing else of it fails.
    QCoro::Task<std::optional<FileSystemError>> cleanUp(const QString &destination);
    void refuseDeletion();
    void onProgress(const engine::EncodableMap &event);
    [[nodiscard]] double progressSoFar(const std::string &objectId) const;
    void emitState(TransferState state);
    void finishRun();

    WpdChannel &m_channel;
    const LocalFileSystem &m_fileSystem;
    LogService &m_log;
    ManifestService m_manifest;
    Clock m_clock;

    bool m_cancelled = false;
    bool m_acceptingCancel = false; // between prepare() (or the start of run()) and the end of run()
    bool m_running = false;
    DeleteMode m_deleteMode = DeleteMode::unknown;
    TransferState m_state;
    Listener m_onUpdate;
    std::optional<std::string> m_currentObjectId; // the file whose copy progress is shown
    // The latest fraction of each copy under way or read ahead, so a file read ahead shows as far as it got.
    std::map<std::string, double, std::less<>> m_copyProgress;
    std::int64_t m_bytesPassed = 0;    // reported sizes of the files started so far
    std::int64_t m_fileStartBytes = 0; // those of the files before the current one
    std::unique_ptr<CopyQueue> m_copies; // the run's device reads, ahead of the file being placed
    // [unit][item]: found at the destination when the run started, so not read (copy-only runs without verify-all).
    std::vector<std::vector<bool>> m_unread;
    // Rows of a copy-only run handed to the system since the log was last synced; synced every kRowsPerSync.
    static constexpr int kRowsPerSync = 64;
    int m_rowsUnsynced = 0;
    std::uint64_t m_stagedCount = 0;      // in every staging file name: copies read ahead never share one
    std::optional<int> m_lock; // the destination's lock while a run holds it
    QString m_runId;           // in every staging file name of the run
    std::unique_ptr<engine::EventSubscription> m_progress;
    std::unique_ptr<QThreadPool> m_conversionPool;
    std::unique_ptr<HeicConverter> m_converter; // this run's, when it converts HEIC pictures
    std::optional<QCoro::Task<>> m_rowsInTurn;   // the last row waiting for those before it, once one has had to

};

} // namespace tarvane::app
