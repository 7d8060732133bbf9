/*
 * Builds the snapshots of a transfer and works out the figures that are not stored. copyWith and
 * withLogEntry change a copy of the fields and wrap it in a new state, so a state already handed
 * out stays as it was. The count of unlisted folders feeds unreadableFiles, which in turn feeds
 * filesNotTransferred.
 */
#include "app/models/transfer_state.h"

#include "app/models/record_change.h"

#include <algorithm>

namespace tarvane::app {

TransferState TransferState::preparing(bool copyOnly)
{
    return TransferState(Fields{.phase = TransferPhase::preparing, .copyOnly = copyOnly});
}

TransferState TransferState::starting(std::int64_t total, bool copyOnly, const std::vector<MediaUnit> &units,
                                      UnreadableParts unreadable)
{
    Fields fields{.phase = TransferPhase::copying, .total = total, .copyOnly = copyOnly, .unreadable = std::move(unreadable)};
    // total is taken as given and not checked against units; with no units, the file and byte
    // totals stay 0.
    for (const MediaUnit &unit : units) {
        fields.totalFiles += static_cast<std::int64_t>(unit.fileCount());
        fields.totalBytes += unit.bytes();
    }
    return TransferState(std::move(fields));
}

TransferState TransferState::copyWith(const TransferStateChanges &changes) const
{
    Fields next = m;
    // A change takes effect only through its line here, so a field added to TransferStateChanges
    // needs one too.
    applyChange(next.phase, changes.phase);
    applyChange(next.index, changes.index);
    applyChange(next.fileIndex, changes.fileIndex);
    applyChange(next.bytesDone, changes.bytesDone);
    applyChange(next.bytesUnread, changes.bytesUnread);
    applyChange(next.currentFile, changes.currentFile);
    applyChange(next.currentGroup, changes.currentGroup);
    applyChange(next.fileProgress, changes.fileProgress);
    applyChange(next.copied, changes.copied);
    applyChange(next.skipped, changes.skipped);
    applyChange(next.renamed, changes.renamed);
    applyChange(next.failed, changes.failed);
    applyChange(next.deletedFromDevice, changes.deletedFromDevice);
    applyChange(next.keptOnDevice, changes.keptOnDevice);
    applyChange(next.deleteRefused, changes.deleteRefused);
    applyChange(next.log, changes.log);
    applyChange(next.message, changes.message);
    applyChange(next.logPath, changes.logPath);
    applyChange(next.manifestPath, changes.manifestPath);
    applyChange(next.notConverted, changes.notConverted);
    applyChange(next.phoneConverted, changes.phoneConverted);
    applyChange(next.destinationPath, changes.destinationPath);
    applyChange(next.backupPath, changes.backupPath);
    applyChange(next.notBackedUp, changes.notBackedUp);
    applyChange(next.backupProblem, changes.backupProblem);
    applyChange(next.backupCopied, changes.backupCopied);
    applyChange(next.newToOneFolderOnly, changes.newToOneFolderOnly);
    return TransferState(std::move(next));
}

TransferState TransferState::withLogEntry(LogEntry entry) const
{
    Fields next = m;
    next.log = m.log.append(std::move(entry));
    return TransferState(std::move(next));
}

std::int64_t TransferState::unreadableFolders() const
{
    return m.unreadable.unlistedCount();
}

std::int64_t TransferState::unreadableFiles() const
{
    // The listing counts each folder whose listing failed once, and each file it could not describe once.
    return std::max<std::int64_t>(0, m.unreadable.count - unreadableFolders());
}

// With 10 files, 6 copied, 1 skipped and 2 unreadable, this gives 3 + 2 = 5. The limit applies
// before the unreadable files are added, so a surplus of copies cannot hide them.
std::int64_t TransferState::filesNotTransferred() const
{
    // renamed files are counted in copied as well.
    return std::max<std::int64_t>(0, m.totalFiles - m.copied - m.skipped) + unreadableFiles();
}

double TransferState::overallProgress() const
{
    // Keeps the division from zero and the clamp below from an upper bound under its lower one.
    if (m.total <= 0)
        return 0.0;
    // The current unit is not done yet, hence index - 1: unit 3 of 4 with its file half copied
    // gives (2 + 0.5) / 4 = 0.625. Index 0 and index 1 both count no unit as done.
    const auto done = std::clamp<std::int64_t>(m.index - 1, 0, m.total);
    const double progress = std::clamp(m.fileProgress, 0.0, 1.0);
    return (static_cast<double>(done) + progress) / static_cast<double>(m.total);
}

} // namespace tarvane::app
