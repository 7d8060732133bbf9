#pragma once

#include "app/models/device_listing.h"
#include "app/models/log_list.h"
#include "app/models/media_unit.h"
#include "app/models/named_enum.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvane::app {

struct TransferPhaseTraits {
    enum class Value { idle, preparing, copying, done, cancelled, disconnected, error };
    using enum Value;
    static constexpr std::string_view kTypeName = "TransferPhase";
    static constexpr std::array<std::string_view, 7> kNames{"idle",      "preparing",    "copying", "done",
                                                            "cancelled", "disconnected", "error"};
};

// Where a transfer stands; picks the screen that is shown.
class TransferPhase : public NamedEnum<TransferPhaseTraits, TransferPhase>
{
public:
    using NamedEnum::NamedEnum;
    // preparing or copying.
    [[nodiscard]] constexpr bool isRunning() const { return value() == preparing || value() == copying; }
    // done, cancelled, disconnected or error.
    [[nodiscard]] constexpr bool isEnd() const { return value() != idle && !isRunning(); }
};

// The fields copyWith may change; an empty optional keeps the current value.
// total, totalFiles, totalBytes, copyOnly and unreadable are fixed when a state is built.
struct TransferStateChanges {
    std::optional<TransferPhase> phase{};
    std::optional<std::int64_t> index{};
    std::optional<std::int64_t> fileIndex{};
    std::optional<std::int64_t> bytesDone{};
    std::optional<std::int64_t> bytesUnread{};
    std::optional<QString> currentFile{};
    std::optional<QString> currentGroup{};
    std::optional<double> fileProgress{};
    std::optional<std::int64_t> copied{};
    std::optional<std::int64_t> skipped{};
    std::optional<std::int64_t> renamed{};
    std::optional<std::int64_t> failed{};
    std::optional<std::int64_t> deletedFromDevice{};
    std::optional<std::int64_t> keptOnDevice{};
    std::optional<bool> deleteRefused{};
    std::optional<LogList> log{};
    std::optional<QString> message{};
    std::optional<QString> logPath{};
    std::optional<QString> manifestPath{};
    std::optional<std::int64_t> notConverted{};
    std::optional<bool> phoneConverted{};
    std::optional<QString> destinationPath{};
    std::optional<QString> backupPath{};
    std::optional<std::int64_t> notBackedUp{};
    std::optional<QString> backupProblem{};
    std::optional<std::int64_t> backupCopied{};
    std::optional<std::int64_t> newToOneFolderOnly{};
};

// An immutable snapshot of a transfer: what the engine publishes and the screens show.
class TransferState
{
public:
    // Every field; the defaults are those of the initial state.
    struct Fields {
        TransferPhase phase = TransferPhase::idle;
        std::int64_t total = 0;        // units in this run
        std::int64_t index = 0;        // 1-based unit being worked on; 0 before the first
        std::int64_t totalFiles = 0;   // files in this run's units
        std::int64_t fileIndex = 0;    // 1-based file of those being worked on; 0 before the first
        std::int64_t totalBytes = 0;   // their sizes as the device reported them
        std::int64_t bytesDone = 0;    // of totalBytes: the files before the current one and its bytes so far
        std::int64_t bytesUnread = 0;  // of bytesDone: files found at the destination without being read
        std::optional<QString> currentFile{};
        std::optional<QString> currentGroup{}; // the key of the current file's group (its first file's object id)
        double fileProgress = 0.0;     // of the current file, 0.0 to 1.0
        std::int64_t copied = 0;
        std::int64_t skipped = 0;
        std::int64_t renamed = 0;
        std::int64_t failed = 0;
        std::int64_t deletedFromDevice = 0;
        std::int64_t keptOnDevice = 0;
        bool deleteRefused = false;
        bool copyOnly = false;
        LogList log{};
        std::optional<QString> message{};
        std::optional<QString> logPath{};
        std::optional<QString> manifestPath{}; // the run's checksum list, once a file is listed in it
        std::int64_t notConverted = 0;         // HEIC pictures that were placed but got no JPG copy
        bool phoneConverted = false;           // the phone sent converted copies instead of its originals
        std::optional<QString> destinationPath{}; // the folder the run opened
        std::optional<QString> backupPath{};   // the backup folder the run opened, when it has one
        std::int64_t notBackedUp = 0;          // files placed in the destination but not in the backup folder
        std::optional<QString> backupProblem{}; // why the backup folder stopped taking files, when it did
        std::int64_t backupCopied = 0;         // files this run wrote into the backup folder
        // Files new to one folder and already in the other: the two folders did not receive the same files.
        std::int64_t newToOneFolderOnly = 0;
        UnreadableParts unreadable{};          // what the listing could not read: no unit holds it, each named has a row

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    TransferState() = default;
    explicit TransferState(Fields fields) : m(std::move(fields)) {}

    // Phase idle, nothing counted, empty log: at start-up and after finishing a transfer.
    [[nodiscard]] static TransferState initial() { return TransferState(); }
    // The initial state in phase preparing, titled as a copy when copyOnly is set.
    [[nodiscard]] static TransferState preparing(bool copyOnly);
    // The engine's starting state: phase copying with the run's unit count, what its units hold, and what of the
    // device the listing could not read.
    [[nodiscard]] static TransferState starting(std::int64_t total, bool copyOnly, const std::vector<MediaUnit> &units = {},
                                                UnreadableParts unreadable = {});

    [[nodiscard]] TransferPhase phase() const { return m.phase; }
    [[nodiscard]] std::int64_t total() const { return m.total; }
    [[nodiscard]] std::int64_t index() const { return m.index; }
    [[nodiscard]] std::int64_t totalFiles() const { return m.totalFiles; }
    [[nodiscard]] std::int64_t fileIndex() const { return m.fileIndex; }
    [[nodiscard]] std::int64_t totalBytes() const { return m.totalBytes; }
    [[nodiscard]] std::int64_t bytesDone() const { return m.bytesDone; }
    [[nodiscard]] std::int64_t bytesUnread() const { return m.bytesUnread; }
    [[nodiscard]] const std::optional<QString> &currentFile() const { return m.currentFile; }
    [[nodiscard]] const std::optional<QString> &currentGroup() const { return m.currentGroup; }
    [[nodiscard]] double fileProgress() const { return m.fileProgress; }
    [[nodiscard]] std::int64_t copied() const { return m.copied; }
    [[nodiscard]] std::int64_t skipped() const { return m.skipped; }
    [[nodiscard]] std::int64_t renamed() const { return m.renamed; }
    [[nodiscard]] std::int64_t failed() const { return m.failed; }
    [[nodiscard]] std::int64_t deletedFromDevice() const { return m.deletedFromDevice; }
    [[nodiscard]] std::int64_t keptOnDevice() const { return m.keptOnDevice; }
    [[nodiscard]] bool deleteRefused() const { return m.deleteRefused; }
    [[nodiscard]] bool copyOnly() const { return m.copyOnly; }
    [[nodiscard]] const LogList &log() const { return m.log; }
    [[nodiscard]] const std::optional<QString> &message() const { return m.message; }
    [[nodiscard]] const std::optional<QString> &logPath() const { return m.logPath; }
    [[nodiscard]] const std::optional<QString> &manifestPath() const { return m.manifestPath; }
    [[nodiscard]] std::int64_t notConverted() const { return m.notConverted; }
    [[nodiscard]] bool phoneConverted() const { return m.phoneConverted; }
    [[nodiscard]] const std::optional<QString> &destinationPath() const { return m.destinationPath; }
    [[nodiscard]] const std::optional<QString> &backupPath() const { return m.backupPath; }
    [[nodiscard]] std::int64_t notBackedUp() const { return m.notBackedUp; }
    [[nodiscard]] const std::optional<QString> &backupProblem() const { return m.backupProblem; }
    [[nodiscard]] std::int64_t backupCopied() const { return m.backupCopied; }
    [[nodiscard]] std::int64_t newToOneFolderOnly() const { return m.newToOneFolderOnly; }
    [[nodiscard]] const UnreadableParts &unreadable() const { return m.unreadable; }
    [[nodiscard]] const Fields &fields() const { return m; }

    // A new state with the given fields replaced; none keeps a field, so a text once set is never cleared.
    [[nodiscard]] TransferState copyWith(const TransferStateChanges &changes) const;

    // A new state with entry appended to the log; earlier states keep their own entries.
    [[nodiscard]] TransferState withLogEntry(LogEntry entry) const;

    // Files the device listed but could not describe: they are in no unit, yet they are the run's files.
    [[nodiscard]] std::int64_t unreadableFiles() const;
    // Folders the device could not list (or stopped listing part-way); how many files they hold is unknown.
    [[nodiscard]] std::int64_t unreadableFolders() const;
    // The run's files: those of its units and those the device could not describe.
    [[nodiscard]] std::int64_t filesInRun() const { return m.totalFiles + unreadableFiles(); }

    // Files of the run that did not reach the destination (failed, could not be read, or never started because
    // the run stopped early): every one of them is still on the device. When a run is done, this and
    // unreadableFolders() together are its failed rows.
    [[nodiscard]] std::int64_t filesNotTransferred() const;

    // (index − 1 limited to 0..total, plus fileProgress limited to 0..1) ÷ total; 0 when total is 0.
    [[nodiscard]] double overallProgress() const;

    friend bool operator==(const TransferState &, const TransferState &) = default;

private:
    Fields m;
};

} // namespace tarvane::app
