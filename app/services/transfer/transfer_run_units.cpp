#include "app/services/transfer/transfer_run.h"

#include "app/services/bridge_error_text.h"
#include "app/services/transfer/copy_queue.h"
#include "app/services/destination/destination.h"
#include "app/services/file_failure.h"
#include "app/services/file_system_error.h"
#include "app/services/log_service.h"
#include "app/services/manifest_service.h"
#include "app/services/presence_check.h"
#include "app/services/transfer/run_folder.h"
#include "app/services/transfer_cancelled.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"

#include <QLocale>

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
const QString kKeptChanged = u"kept on device (changed on the device since it was copied)"_s;
const QString kKeptGroupChanged = u"kept on device (another file of its group changed on the device)"_s;

QString deleteFailed(const QString &reason)
{
    return keptOnDevice(u"delete failed"_s, reason);
}

} // namespace

QCoro::Task<std::vector<std::optional<TransferRun::Unread>>> TransferRun::unreadOfUnit(std::size_t position,
                                                                                      const std::vector<MediaItem> &items)
{
    std::vector<std::optional<Unread>> unread(items.size());
    if (position >= m_unread.size() || std::ranges::all_of(m_unread[position], [](const auto &name) { return !name; }))
        co_return unread;
    // Looked at again now the unit is reached: what the start found must still be there, in every folder. A backup
    // folder that takes no more files is not looked at: what the destination holds is not read again.
    std::vector<Presence> found; // [folder][0][item], as the one rule reads it
    std::vector<const Presence *> looked;
    found.reserve(m_folderList.size());
    for (const RunFolder *in : m_folderList) {
        if (!in->takesFiles())
            continue;
        std::vector<std::optional<HeldFile>> held(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (heldIn(m_unread, position, i) && heldIn(in->present(), position, i))
                held[i] = in->present()[position][i];
        }
        QCoro::Task<std::vector<std::optional<HeldFile>>> checking = in->stillThere(items, std::move(held));
        std::vector<std::optional<HeldFile>> there = co_await std::move(checking);
        found.push_back(Presence{std::move(there)});
        looked.push_back(&found.back());
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!heldByAll(looked, 0, i))
            continue;
        Unread names;
        for (std::size_t f = 0, k = 0; f < m_folderList.size(); ++f)
            names.push_back(m_folderList[f]->takesFiles() ? *found[k++][0][i] : HeldFile{});
        unread[i] = std::move(names);
    }
    co_return unread;
}

PlacedFile TransferRun::unreadFile(const MediaItem &item, const Unread &names) const
{
    PlacedFile::Fields file{.item = item, .unread = true};
    for (std::size_t f = 0; f < m_folderList.size(); ++f)
        file.copies.push_back(m_folderList[f]->found(names[f].folder, names[f].name));
    return PlacedFile(std::move(file));
}

QCoro::Task<> TransferRun::fileByCaptureDate(const MediaItem &item, const StagedFile &primary, UnitContext &unit)
{
    QCoro::Task<std::optional<CaptureDate>> reading = destination().destination().stagedCaptureDate(primary.stagingName);
    const std::optional<CaptureDate> taken = co_await std::move(reading);
    if (taken) {
        // A movie that keeps only UTC is shown in this computer's zone: a video-only group has no still to lend
        // its offset, and a live photo's primary is its still.
        const QDate day = folderDate(*taken);
        QStringList folder = m_settings.layout().folderSegmentsFor(day);
        // Said on the screens where it made a difference.
        if (folder != unit.folder) {
            const std::optional<QDateTime> &phoneDate = item.date();
            unit.folderDate = u"taken "_s + QLocale(QLocale::English).toString(day, u"d MMM yyyy"_s)
                + (phoneDate ? u"; the phone's date is "_s + QLocale(QLocale::English).toString(phoneDate->date(), u"d MMM yyyy"_s) : QString());
        }
        unit.folder = std::move(folder);
        unit.filedByToday.reset();
    } else if (!unit.filedByToday) {
        unit.filedByPhoneDate = true;
    }
}

QCoro::Task<TransferRun::UnitsEnd> TransferRun::copyUnits()
{
    for (std::size_t position = 0; position < m_units.size() && !m_cancelled; ++position) {
        co_await ensureDestinationInPlace();
        const MediaUnit &mediaUnit = m_units[position];
        // An undated unit is filed under the day it is reached (the run may pass midnight); its rows say so.
        const QDate today = toQDateTime(m_clock()).date();
        const bool dated = m_settings.layout() != FolderLayout::flat;
        const bool filedByToday = !mediaUnit.primary().date() && dated;
        // The phone's date's folder until the primary's copy says when it was taken.
        UnitContext unit{.groupKey = mediaUnit.primary().objectId(),
                         .folder = unitFolder(m_settings.layout(), mediaUnit, today),
                         .filedByToday = filedByToday ? std::optional(today) : std::nullopt};
        const QStringList &folder = unit.folder;
        const std::vector<MediaItem> items = mediaUnit.items();
        const std::int64_t bytesAfterUnit = m_bytesPassed + mediaUnit.bytes();
        const std::int64_t filesBefore = m_filesPassed;
        QCoro::Task<std::vector<std::optional<Unread>>> checking = unreadOfUnit(position, items);
        const std::vector<std::optional<Unread>> unread = co_await std::move(checking);
        // A primary found unread decides the folder by where it is: the rest of its group goes there too.
        if (!unread.empty() && unread.front() && unread.front()->front().folder != unit.folder) {
            unit.folder = unread.front()->front().folder;
            unit.filedByToday.reset();
        }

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
                                            .currentGroup = unit.groupKey, .fileProgress = 1.0});
                PlacedFile file = unreadFile(item, *unread[index]);
                startConversion(file, unit);
                tellPlaced(file, unit);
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
                                        .currentFile = item.name(), .currentGroup = unit.groupKey,
                                        .fileProgress = soFar}));

            std::optional<QString> failure;
            std::optional<PlacedFile> file;
            try {
                // The device reads the next files while this one is hashed and placed.
                QCoro::Task<StagedFile> copy = m_copies->take({.unit = position, .item = index});
                const StagedFile staged = co_await std::move(copy);
                // A cancel wins over a copy read ahead that is not placed yet.
                if (m_cancelled) {
                    co_await destination().destination().discardStaged(staged.stagingName);
                    throw TransferCancelled();
                }
                // The primary is staged first; its verified copy tells the folder before any file of the group is placed.
                if (index == 0 && dated)
                    co_await fileByCaptureDate(item, staged, unit);
                Placing placing = co_await place(item, staged, folder);
                file = std::move(placing.file);
                failure = std::move(placing.failure);
                m_destinationSeen = std::chrono::steady_clock::now(); // placing looked too
            } catch (const TransferCancelled &) {
                // The host may stop a copy on its own; that, too, ends the run without a decision.
                m_cancelled = true;
            } catch (const FileFailure &error) {
                // The copy from the device failed (placing gives its outcome as a value).
                failure = error.message();
            } catch (const FileSystemError &error) {
                // The staging copy could not be measured or kept: this file fails, the run goes on. A full, failing
                // or vanished destination stops everything (in run()).
                if (error.affectsWholeDestination())
                    throw;
                failure = u"could not place the file: "_s + error.text();
            }
            if (file) {
                for (std::size_t f = 0; f < m_folderList.size(); ++f)
                    m_folderList[f]->list(file->copies()[f], file->sha256());
                startConversion(*file, unit);
                tellPlaced(*file, unit);
                placed.push_back(std::move(*file));
            }
            if (m_cancelled)
                break;
            if (failure) {
                co_await ensureDestinationAfterFailure();
                recordFailed(item.name(), *failure, item.objectId(), unit.groupKey);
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
        for (std::size_t f = 0; f < m_folderList.size(); ++f) {
            if (std::ranges::any_of(placed, [f](const PlacedFile &file) { return file.copies()[f].written; }))
                m_folderList[f]->written(folder);
        }

        // An original may go only when every file of its unit is placed.
        if (m_cancelled || failedAt || placed.size() != items.size()) {
            for (const PlacedFile &file : placed)
                record(placedRow(file, unit, false, kKeptGroupIncomplete), placedCounts(file, false));
            // Each file of the unit has its row: those after the failed one were never tried.
            if (failedAt && !m_cancelled) {
                for (std::size_t i = *failedAt + 1; i < items.size(); ++i)
                    recordFailed(items[i].name(), kNotCopiedGroupFailed, items[i].objectId(), unit.groupKey);
            }
            co_await flushRecords(false);
            if (m_cancelled)
                break;
            if (!co_await isConnected())
                co_return UnitsEnd::disconnected;
            continue;
        }
        if (m_settings.copyOnly())
            co_await settleCopyOnly(placed, unit);
        else
            co_await settleUnit(std::move(placed), unit);
    }
    co_return UnitsEnd::finished;
}

QCoro::Task<> TransferRun::settleCopyOnly(const std::vector<PlacedFile> &placed, const UnitContext &unit)
{
    for (const PlacedFile &file : placed) {
        // The row says what the file holds when it is not what the phone listed.
        const QString detail = file.convertedTo()
            ? kKeptCopyOnly + u"; the phone sent a converted copy (%1), not the original"_s.arg(*file.convertedTo())
            : kKeptCopyOnly;
        record(placedRow(file, unit, false, detail), placedCounts(file, false));
    }
    // A copy-only run leaves every original on the device, so its rows need not reach the disk one by one:
    // they are handed to the system after each unit (a killed program keeps them) and synced in groups.
    constexpr int kRowsPerSync = 64;
    m_rowsUnsynced += static_cast<int>(placed.size());
    const bool sync = m_rowsUnsynced >= kRowsPerSync;
    if (sync)
        m_rowsUnsynced = 0;
    co_await flushRecords(sync);
}

QCoro::Task<> TransferRun::askDeletionAllowed(UnitLedger &ledger)
{
    const UnitLedger::Entry *firstToGo = ledger.firstToGo();
    if (!firstToGo || m_deleteMode != DeleteMode::unknown)
        co_return;
    std::optional<bool> permitted;
    try {
        permitted = co_await m_channel.canDelete(m_device.id(), firstToGo->file.item().objectId());
    } catch (const engine::BridgeError &) {
        // No answer: the deletion itself will tell.
    }
    if (permitted == false) {
        refuseDeletion();
        ledger.deletionRefused();
    }
}

QCoro::Task<> TransferRun::settleUnit(std::vector<PlacedFile> placed, const UnitContext &unit)
{
    // What is to become of each original, decided before anything is deleted.
    UnitLedger ledger(std::move(placed), m_deleteMode);
    co_await askDeletionAllowed(ledger);

    // Every row says what is to become of its original and is on disk, with the checksum lines and the placed
    // files' folders, before the first original goes; a deletion that does not happen is corrected after it.
    for (const UnitLedger::Entry &entry : ledger.entries())
        appendRow(placedRow(entry.file, unit, !entry.keptBecause, entry.keptBecause.value_or(kDeletedFromDevice)));
    QCoro::Task<UnitLedger::Settlement> committing = ledger.commit(m_folderList);
    const UnitLedger::Settlement settlement = co_await std::move(committing);
    noteManifest();
    if (!settlement.keptAfterAll.empty()) {
        // A backup's records could not be made durable: no original of the unit goes, and the rows that said one
        // would are followed by what became of it.
        for (const std::size_t at : settlement.keptAfterAll) {
            const UnitLedger::Entry &entry = ledger.entries()[at];
            appendRow(placedRow(entry.file, unit, false, *entry.keptBecause));
        }
        co_await flushRecords(false);
    }

    for (const UnitLedger::Entry &entry : ledger.entries()) {
        if (entry.keptBecause)
            show(placedRow(entry.file, unit, false, *entry.keptBecause), placedCounts(entry.file, false));
    }
    bool keepTheRest = false;
    for (const DeletionTicket &ticket : settlement.tickets) {
        Deletion deletion;
        if (keepTheRest)
            deletion.detail = kKeptGroupChanged;
        else if (m_deleteMode == DeleteMode::refused)
            deletion.detail = keptNotPermitted();
        else
            deletion = co_await deleteOriginal(ticket);
        keepTheRest = keepTheRest || deletion.keepTheRest;
        const LogEntry row = placedRow(ticket.file(), unit, deletion.deleted, deletion.deleted ? kDeletedFromDevice : deletion.detail);
        if (deletion.deleted)
            show(row, placedCounts(ticket.file(), true));
        else // the row written before the deletion said it would go: this one says what happened instead
            record(row, placedCounts(ticket.file(), false));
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
            co_return Deletion{.detail = keptNotPermitted()};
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
