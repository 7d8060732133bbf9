#include "app/services/transfer_run.h"

#include "app/services/bridge_error_text.h"
#include "app/services/copy_queue.h"
#include "app/services/destination/destination.h"
#include "app/services/file_failure.h"
#include "app/services/file_system_error.h"
#include "app/services/log_service.h"
#include "app/services/manifest_service.h"
#include "app/services/presence_check.h"
#include "app/services/run_folder.h"
#include "app/services/transfer_cancelled.h"
#include "app/services/size_vouched.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"

#include <algorithm>
#include <cmath>

// A run's units one by one: each file copied, verified and placed; then, in move mode, the unit's originals
// through its ledger.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

const QString kDeletionRefused = u"This device does not allow deletion - copying only; originals stay on the device."_s;

const QString kKeptGroupIncomplete = u"kept on device (group incomplete)"_s;
const QString kNotCopiedGroupFailed = u"not copied (another file of its group failed)"_s;
const QString kDeletedFromDevice = u"deleted from device"_s;
const QString kKeptCopyOnly = u"kept on device (copy-only mode)"_s;
const QString kKeptNotPermitted = u"kept on device (deletion not permitted)"_s;
const QString kKeptSizeUnknown = u"kept on device (size not reported by the device)"_s;
const QString kKeptSizeZero = u"kept on device (the device gave no size or 0 bytes for it)"_s;
const QString kKeptSizeTooLarge = u"kept on device (the device gave 4,294,967,295 bytes, its stand-in for a size it cannot report)"_s;
const QString kKeptGroupSizeUnknown = u"kept on device (a file of its group has no size reported by the device)"_s;
const QString kKeptFolderIncomplete = u"kept on device (the device could not list this whole folder)"_s;
const QString kKeptChanged = u"kept on device (changed on the device since it was copied)"_s;
const QString kKeptGroupChanged = u"kept on device (another file of its group changed on the device)"_s;
const QString kKeptGroupNotBackedUp = u"kept on device (another file of its group was not copied to the backup folder)"_s;
const QString kKeptConverted = u"kept on device (the phone sent a converted copy, not the original)"_s;
const QString kKeptGroupConverted = u"kept on device (the phone sent another file of its group converted, not as the original)"_s;

QString keptNotBackedUp(const QString &reason)
{
    return u"kept on device (not copied to the backup folder: "_s + reason + u')';
}

QString deleteFailed(const QString &reason)
{
    return u"kept on device (delete failed: "_s + reason + u')';
}

// Why a size does not vouch for the bytes copied, or none when it does.
std::optional<QString> sizeDoubt(const MediaItem &item)
{
    if (sizeVouched(item))
        return std::nullopt;
    if (item.size() == 0)
        return kKeptSizeZero;
    if (item.size() == 4294967295)
        return kKeptSizeTooLarge;
    return kKeptSizeUnknown;
}

} // namespace

QCoro::Task<std::vector<std::optional<QString>>> TransferRun::stillThere(const RunFolder &in, std::size_t position,
                                                                         const std::vector<MediaItem> &items,
                                                                         const QStringList &folder)
{
    std::vector<std::optional<QString>> found(items.size());
    std::vector<FileTarget> targets;
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!m_unread[position][i] || position >= in.present.size() || i >= in.present[position].size() || !in.present[position][i])
            continue;
        targets.push_back({.folder = folder, .name = *in.present[position][i]});
        indexes.push_back(i);
    }
    QCoro::Task<std::vector<NameChain>> reading = in.destination->nameChains(std::move(targets));
    const std::vector<NameChain> chains = co_await std::move(reading);
    for (std::size_t k = 0; k < indexes.size() && k < chains.size(); ++k) {
        const MediaItem &item = items[indexes[k]];
        NameChain chain = chains[k];
        chain.taken.resize(std::min<std::size_t>(chain.taken.size(), 1)); // that very name, not the ones after it
        found[indexes[k]] = quickMatch(chain, item.size(), item.date(), in.destination->traits().fatTimes);
    }
    co_return found;
}

QCoro::Task<std::vector<std::optional<TransferRun::Unread>>> TransferRun::unreadOfUnit(std::size_t position,
                                                                                      const std::vector<MediaItem> &items,
                                                                                      const QStringList &folder)
{
    std::vector<std::optional<Unread>> unread(items.size());
    if (position >= m_unread.size() || std::ranges::all_of(m_unread[position], [](const auto &name) { return !name; }))
        co_return unread;
    // Looked at again now the unit is reached: what the start found must still be there, in every folder.
    QCoro::Task<std::vector<std::optional<QString>>> inMain = stillThere(*m_main, position, items, folder);
    const std::vector<std::optional<QString>> main = co_await std::move(inMain);
    std::vector<std::optional<QString>> backup;
    if (m_backup && !m_backup->lost) {
        QCoro::Task<std::vector<std::optional<QString>>> inBackup = stillThere(*m_backup, position, items, folder);
        backup = co_await std::move(inBackup);
    }
    // A backup folder that takes no more files is not looked at: what the destination holds is not read again.
    const bool inBackupToo = m_backup && !m_backup->lost;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!main[i] || (inBackupToo && (i >= backup.size() || !backup[i])))
            continue;
        unread[i] = Unread{.name = *main[i], .backupName = inBackupToo ? *backup[i] : QString()};
    }
    co_return unread;
}

PlacedFile TransferRun::unreadFile(const MediaItem &item, const QStringList &folder, const Unread &names) const
{
    const FileTarget target{.folder = folder, .name = names.name};
    PlacedFile::Fields file{.item = item, .targetPath = m_main->destination->pathOf(target), .alreadyPresent = true,
                            .unread = true, .relativePath = relativePath(target)};
    if (m_backup && m_backup->lost) {
        file.notBackedUp = m_backup->lost;
    } else if (m_backup) {
        const FileTarget copy{.folder = folder, .name = names.backupName};
        file.backupPath = m_backup->destination->pathOf(copy);
        file.backupRelativePath = relativePath(copy);
    }
    return PlacedFile(std::move(file));
}

QCoro::Task<TransferRun::UnitsEnd> TransferRun::copyUnits()
{
    for (std::size_t position = 0; position < m_units.size() && !m_cancelled; ++position) {
        co_await ensureDestinationInPlace();
        const MediaUnit &unit = m_units[position];
        m_groupKey = unit.primary().objectId();
        // An undated unit is filed under the day it is reached (the run may pass midnight); its rows say so.
        const QDate today = toQDateTime(m_clock()).date();
        const QStringList folder = unitFolder(m_settings.layout(), unit, today);
        m_filedByToday = !unit.primary().date() && m_settings.layout() != FolderLayout::flat ? std::optional(today) : std::nullopt;
        const std::vector<MediaItem> items = unit.items();
        const std::int64_t bytesAfterUnit = m_bytesPassed + unit.bytes();
        const std::int64_t filesBefore = m_filesPassed;
        QCoro::Task<std::vector<std::optional<Unread>>> checking = unreadOfUnit(position, items, folder);
        const std::vector<std::optional<Unread>> unread = co_await std::move(checking);

        std::vector<PlacedFile> placed;
        std::optional<std::size_t> failedAt;
        for (std::size_t index = 0; index < items.size(); ++index) {
            const MediaItem &item = items[index];
            if (m_cancelled)
                break;
            const std::int64_t size = std::max<std::int64_t>(item.size(), 0);
            if (unread[index]) {
                // Its bytes count as done; the state is published with its row.
                m_bytesPassed += size;
                m_state = m_state.copyWith({.index = static_cast<std::int64_t>(position + 1),
                                            .fileIndex = filesBefore + static_cast<std::int64_t>(index + 1),
                                            .bytesDone = m_bytesPassed,
                                            .bytesUnread = m_state.bytesUnread() + size, .currentFile = item.name(),
                                            .currentGroup = m_groupKey, .fileProgress = 1.0});
                PlacedFile file = unreadFile(item, folder, *unread[index]);
                startConversion(file);
                placed.push_back(std::move(file));
                continue;
            }
            m_currentObjectId = item.objectId().toStdString();
            m_fileStartBytes = m_bytesPassed;
            m_bytesPassed += size;
            const double soFar = progressSoFar(*m_currentObjectId);
            emitState(m_state.copyWith({.index = static_cast<std::int64_t>(position + 1),
                                        .fileIndex = filesBefore + static_cast<std::int64_t>(index + 1),
                                        .bytesDone = m_fileStartBytes + std::llround(soFar * static_cast<double>(size)),
                                        .currentFile = item.name(), .currentGroup = m_groupKey,
                                        .fileProgress = soFar}));

            std::optional<QString> failure;
            std::optional<PlacedFile> file;
            try {
                // The device reads the next files while this one is hashed and placed.
                QCoro::Task<StagedFile> copy = m_copies->take({.unit = position, .item = index});
                const StagedFile staged = co_await std::move(copy);
                // A cancel wins over a copy read ahead that is not placed yet.
                if (m_cancelled) {
                    co_await m_main->destination->discardStaged(staged.stagingName);
                    throw TransferCancelled();
                }
                file = co_await place(item, staged, folder);
                m_destinationSeen = std::chrono::steady_clock::now(); // placing looked too
            } catch (const TransferCancelled &) {
                // The host may stop a copy on its own; that, too, ends the run without a decision.
                m_cancelled = true;
            } catch (const FileFailure &error) {
                failure = error.message();
            } catch (const FileSystemError &error) {
                // A folder blocked by a file or a link, a name the file system refuses: this file fails, the run goes
                // on. A full, failing or vanished destination stops everything (in run()).
                if (error.affectsWholeDestination())
                    throw;
                failure = u"could not place the file: "_s + error.text();
            }
            if (file) {
                m_main->manifest->append(file->relativePath(), file->sha256());
                if (file->backupPath())
                    m_backup->manifest->append(file->backupRelativePath(), file->sha256());
                startConversion(*file);
                placed.push_back(std::move(*file));
            }
            if (m_cancelled)
                break;
            if (failure) {
                co_await ensureDestinationAfterFailure();
                recordFailed(item.name(), *failure, item.objectId());
                failedAt = index;
                break;
            }
        }
        m_currentObjectId.reset();
        for (const MediaItem &item : items)
            m_copyProgress.erase(item.objectId().toStdString());
        m_bytesPassed = bytesAfterUnit; // the files a unit left early count as passed
        m_filesPassed = filesBefore + static_cast<std::int64_t>(items.size());
        // A unit left early must not have one of its files placed later.
        co_await m_copies->dropUnit(position);
        if (std::ranges::any_of(placed, [](const PlacedFile &file) { return !file.alreadyPresent(); }))
            m_main->foldersToSync.insert(folder);
        if (std::ranges::any_of(placed, [](const PlacedFile &file) { return file.backupWritten(); }))
            m_backup->foldersToSync.insert(folder);

        // An original may go only when every file of its unit is placed.
        if (m_cancelled || failedAt || placed.size() != items.size()) {
            for (const PlacedFile &file : placed)
                record(placedRow(file, false, kKeptGroupIncomplete), placedTally(file, false));
            // Each file of the unit has its row: those after the failed one were never tried.
            if (failedAt && !m_cancelled) {
                for (std::size_t i = *failedAt + 1; i < items.size(); ++i)
                    recordFailed(items[i].name(), kNotCopiedGroupFailed, items[i].objectId());
            }
            co_await flushRecords(false);
            if (m_cancelled)
                break;
            if (!co_await isConnected())
                co_return UnitsEnd::disconnected;
            continue;
        }
        co_await settleUnit(std::move(placed));
    }
    m_groupKey.clear();
    co_return UnitsEnd::finished;
}

QCoro::Task<> TransferRun::settleUnit(std::vector<PlacedFile> placed)
{
    if (m_settings.copyOnly()) {
        for (const PlacedFile &file : placed) {
            // The row says what the file holds when it is not what the phone listed.
            const QString detail = file.convertedTo()
                ? kKeptCopyOnly + u"; the phone sent a converted copy (%1), not the original"_s.arg(*file.convertedTo())
                : kKeptCopyOnly;
            record(placedRow(file, false, detail), placedTally(file, false));
        }
        // A copy-only run leaves every original on the device, so its rows need not reach the disk one by one:
        // they are handed to the system after each unit (a killed program keeps them) and synced in groups.
        constexpr int kRowsPerSync = 64;
        m_rowsUnsynced += static_cast<int>(placed.size());
        const bool sync = m_rowsUnsynced >= kRowsPerSync;
        if (sync)
            m_rowsUnsynced = 0;
        co_await flushRecords(sync);
        co_return;
    }

    // What is to become of each original, decided before anything is deleted.
    const bool folderIncomplete = std::ranges::any_of(placed, [](const PlacedFile &file) { return !file.item().folderListedWhole(); });
    const bool groupSizeUnknown = std::ranges::any_of(placed, [](const PlacedFile &file) { return !sizeVouched(file.item()); });
    const bool groupConverted = std::ranges::any_of(placed, [](const PlacedFile &file) { return file.convertedTo().has_value(); });
    const bool groupNotBackedUp = std::ranges::any_of(placed, [](const PlacedFile &file) { return file.notBackedUp().has_value(); });
    std::vector<UnitLedger::Entry> entries;
    for (const PlacedFile &file : placed) {
        std::optional<QString> kept;
        if (const std::optional<QString> doubt = sizeDoubt(file.item()))
            kept = doubt; // a size the device cannot vouch for could hide a copy cut short
        else if (groupSizeUnknown)
            kept = kKeptGroupSizeUnknown;
        else if (file.convertedTo())
            kept = kKeptConverted; // what came is not the original the phone listed
        else if (groupConverted)
            kept = kKeptGroupConverted;
        else if (file.notBackedUp())
            kept = keptNotBackedUp(*file.notBackedUp()); // one verified copy is not the two the user asked for
        else if (groupNotBackedUp)
            kept = kKeptGroupNotBackedUp;
        else if (folderIncomplete)
            kept = kKeptFolderIncomplete; // a group whose other half was never listed keeps the half it has
        else if (m_deleteMode == DeleteMode::refused)
            kept = kKeptNotPermitted;
        entries.push_back({.file = file, .keptBecause = kept});
    }
    // The device is asked once, before the first deletion of the run, whether it allows any.
    const auto firstToGo = std::ranges::find_if(entries, [](const UnitLedger::Entry &entry) { return !entry.keptBecause; });
    if (firstToGo != entries.end() && m_deleteMode == DeleteMode::unknown) {
        std::optional<bool> permitted;
        try {
            permitted = co_await m_channel.canDelete(m_device.id(), firstToGo->file.item().objectId());
        } catch (const engine::BridgeError &) {
            // No answer: the deletion itself will tell.
        }
        if (permitted == false) {
            refuseDeletion();
            for (UnitLedger::Entry &entry : entries) {
                if (!entry.keptBecause)
                    entry.keptBecause = kKeptNotPermitted;
            }
        }
    }

    // Every row says what is to become of its original and is on disk, with the checksum lines and the placed
    // files' folders, before the first original goes; a deletion that does not happen is corrected after it.
    UnitLedger ledger(entries);
    for (const UnitLedger::Entry &entry : ledger.entries())
        appendRow(placedRow(entry.file, !entry.keptBecause, entry.keptBecause.value_or(kDeletedFromDevice)));
    std::vector<DeletionTicket> tickets;
    bool backupLost = false;
    try {
        QCoro::Task<std::vector<DeletionTicket>> committing = ledger.commit([this] { return makeUnitDurable(); });
        tickets = co_await std::move(committing);
    } catch (const BackupLost &) {
        backupLost = true;
    }
    if (backupLost) {
        // The backup's records could not be made durable: no original of the unit goes, and the rows that said
        // one would are followed by what became of it.
        for (UnitLedger::Entry &entry : entries) {
            if (entry.keptBecause)
                continue;
            entry.keptBecause = keptNotBackedUp(m_backup->lost.value_or(QString()));
            appendRow(placedRow(entry.file, false, *entry.keptBecause));
        }
        ledger = UnitLedger(entries);
        co_await flushRecords(false);
    }

    for (const UnitLedger::Entry &entry : ledger.entries()) {
        if (entry.keptBecause)
            show(placedRow(entry.file, false, *entry.keptBecause), placedTally(entry.file, false));
    }
    bool keepTheRest = false;
    for (const DeletionTicket &ticket : tickets) {
        Deletion deletion;
        if (keepTheRest)
            deletion.detail = kKeptGroupChanged;
        else if (m_deleteMode == DeleteMode::refused)
            deletion.detail = kKeptNotPermitted;
        else
            deletion = co_await deleteOriginal(ticket);
        keepTheRest = keepTheRest || deletion.keepTheRest;
        const LogEntry row = placedRow(ticket.file(), deletion.deleted, deletion.deleted ? kDeletedFromDevice : deletion.detail);
        if (deletion.deleted)
            show(row, placedTally(ticket.file(), true));
        else // the row written before the deletion said it would go: this one says what happened instead
            record(row, placedTally(ticket.file(), false));
    }
    co_await flushRecords(false);
}

QCoro::Task<TransferRun::Deletion> TransferRun::deleteOriginal(const DeletionTicket &ticket)
{
    const MediaItem &item = ticket.file().item();
    std::optional<QString> bridgeFailure;
    try {
        QCoro::Task<DeleteResult> deleting = m_channel.deleteObject(m_device.id(), item.objectId(), ticket.file().objectStamp());
        const DeleteResult reply = co_await std::move(deleting);
        if (reply.outcome == ObjectOutcome::ok) {
            m_deleteMode = DeleteMode::allowed;
            co_return Deletion{.deleted = true};
        }
        if (reply.outcome == ObjectOutcome::notPermitted) {
            refuseDeletion();
            co_return Deletion{.detail = kKeptNotPermitted};
        }
        if (reply.outcome == ObjectOutcome::changed)
            co_return Deletion{.detail = kKeptChanged, .keepTheRest = true};
        co_return Deletion{.detail = deleteFailed(reply.errorText)};
    } catch (const engine::BridgeError &error) {
        bridgeFailure = bridgeErrorText(error);
    }
    co_return Deletion{.detail = deleteFailed(*bridgeFailure)};
}

void TransferRun::refuseDeletion()
{
    if (m_deleteMode == DeleteMode::refused)
        return;
    m_deleteMode = DeleteMode::refused;
    emitState(m_state.copyWith({.deleteRefused = true, .message = kDeletionRefused}));
}

QCoro::Task<bool> TransferRun::isConnected()
{
    try {
        const std::vector<reply::DeviceListEntry> devices = co_await m_channel.listDevices();
        for (const reply::DeviceListEntry &entry : devices) {
            if (entry.id == m_device.id())
                co_return true;
        }
    } catch (const engine::BridgeError &) {
        // A device list that cannot be read counts as the device being gone.
    }
    co_return false;
}

} // namespace tarvane::app
