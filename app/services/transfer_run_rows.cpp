/*
 * Turns the fate of a file into a log row and a Tally of counter changes, which then travel two
 * ways: appendRow gives the row to the destination's log and to that of a backup folder still in
 * use, while show adds the tally to m_state and emits it with the row. record does both;
 * settleUnit in move mode uses them apart, so that a row can be on disk before its original is
 * deleted and be counted only once the outcome is known. Rows, checksum lines and folders to sync
 * gather in m_main and m_backup until flushRecords or makeUnitDurable writes them. Once loseBackup
 * has set m_backup->lost, rows and flushes go to the destination alone.
 */
#include "app/services/transfer_run.h"

#include "app/services/destination/destination.h"
#include "app/services/destination/staging_names.h"
#include "app/services/file_system_error.h"
#include "app/services/heic_converter.h"
#include "app/services/log_service.h"
#include "app/services/manifest_service.h"
#include "app/services/run_folder.h"

// Recording each decision as a log row (kept until the next flush, on screen at once), the rows of a HEIC's JPG
// copy as it is made, and making rows, checksum lines and placed files durable.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

const QString kAlreadyAtDestination = u"already at the destination (same name, size and date)"_s;

bool isHeic(const QString &name)
{
    return name.endsWith(u".heic"_s, Qt::CaseInsensitive) || name.endsWith(u".heif"_s, Qt::CaseInsensitive);
}

// Written into one folder and found already in the other.
bool newToOneFolderOnly(const PlacedFile &placed)
{
    // Equal flags mean the folders differ: both true is present in the destination but written to
    // the backup, both false is the reverse. The backupPath test must come first, because a new
    // file without a backup copy also has both flags false.
    return placed.backupPath() && placed.alreadyPresent() == placed.backupWritten();
}

QString backupDifference(const PlacedFile &placed)
{
    if (!newToOneFolderOnly(placed))
        return {};
    // Past the guard exactly one folder was new, so backupWritten alone tells which.
    return placed.backupWritten() ? u" (copied there by this run)"_s : u" (already there)"_s;
}

} // namespace

// `deleted` is what the row claims, not proof that it happened: settleUnit passes true before it
// tries the deletion and appends a second row if the original stays.
LogEntry TransferRun::placedRow(const PlacedFile &placed, bool deleted, const QString &detail) const
{
    // Presence outranks a rename, and both outrank moved or copiedOnly. A file already present
    // whose original is deleted is therefore logged as alreadyPresent; only the detail and the
    // tally show the deletion.
    LogOutcome outcome = deleted ? LogOutcome::moved : LogOutcome::copiedOnly;
    if (placed.alreadyPresent())
        outcome = LogOutcome::alreadyPresent;
    else if (placed.renamedFrom())
        outcome = LogOutcome::renamed;
    // Only copy-only runs leave files unread, so the original's fate needs no words.
    QString said = placed.unread() ? kAlreadyAtDestination : detail;
    // A photo without a date lands in today's folder; without a word it would seem misfiled.
    if (m_filedByToday)
        said += u"; the phone gave no date for it, so it was filed by today's date ("_s + m_filedByToday->toString(Qt::ISODate) + u')';
    // Where the file went in the backup folder, or why it did not (unless its kept reason says so already). The
    // outcome is the destination's: when the backup folder fared otherwise, the clause says how.
    if (placed.backupPath())
        said += u"; backup copy: "_s + *placed.backupPath() + backupDifference(placed);
    else if (placed.notBackedUp() && !said.contains(u"not copied to the backup folder"_s))
        said += u"; not copied to the backup folder: "_s + *placed.notBackedUp();
    // The group key is that of the unit copyUnits is working on, so a unit's rows must be built
    // before the next unit replaces it.
    return LogEntry({.time = m_clock(),
                     .source = placed.item().name(),
                     .target = placed.targetPath(),
                     .renamedFrom = placed.renamedFrom(),
                     .outcome = outcome,
                     .detail = said,
                     .objectId = placed.item().objectId(),
                     .groupKey = m_groupKey});
}

TransferRun::Tally TransferRun::placedTally(const PlacedFile &placed, bool deleted)
{
    // Copied and skipped add up to 1, as do deleted and kept. A file found in the destination,
    // written to the backup and kept on the device gives skipped, keptOnDevice, backupCopied and
    // newToOneFolderOnly 1 each, and copied 0.
    return {.copied = placed.alreadyPresent() ? 0 : 1,
            .skipped = placed.alreadyPresent() ? 1 : 0,
            .renamed = placed.renamedFrom() ? 1 : 0,
            .deletedFromDevice = deleted ? 1 : 0,
            .keptOnDevice = deleted ? 0 : 1,
            .notBackedUp = placed.notBackedUp() ? 1 : 0,
            .backupCopied = placed.backupWritten() ? 1 : 0,
            .newToOneFolderOnly = newToOneFolderOnly(placed) ? 1 : 0};
}

void TransferRun::record(LogEntry entry, Tally tally)
{
    // Must come before show, which is given the entry by move.
    appendRow(entry);
    show(std::move(entry), tally);
}

void TransferRun::appendRow(const LogEntry &entry)
{
    m_main->log->append(entry);
    if (m_backup && !m_backup->lost)
        m_backup->log->append(entry);
}

// Writes nothing to a log. With an empty Tally the counters stay as they are and the row still
// appears.
void TransferRun::show(LogEntry entry, Tally tally)
{
    const TransferState &now = m_state;
    emitState(now.copyWith({.copied = now.copied() + tally.copied,
                            .skipped = now.skipped() + tally.skipped,
                            .renamed = now.renamed() + tally.renamed,
                            .failed = now.failed() + tally.failed,
                            .deletedFromDevice = now.deletedFromDevice() + tally.deletedFromDevice,
                            .keptOnDevice = now.keptOnDevice() + tally.keptOnDevice,
                            .notConverted = now.notConverted() + tally.notConverted,
                            .notBackedUp = now.notBackedUp() + tally.notBackedUp,
                            .backupCopied = now.backupCopied() + tally.backupCopied,
                            .newToOneFolderOnly = now.newToOneFolderOnly() + tally.newToOneFolderOnly})
                  .withLogEntry(std::move(entry)));
}

// An empty objectId marks a failure tied to no known object, such as an unreadable folder; its row
// then carries no group key either, so it does not join the current unit's group.
void TransferRun::recordFailed(const QString &source, const QString &why, const QString &objectId)
{
    record(LogEntry({.time = m_clock(), .source = source, .target = std::nullopt, .renamedFrom = std::nullopt,
                     .outcome = LogOutcome::failed, .detail = why, .objectId = objectId,
                     .groupKey = objectId.isEmpty() ? QString() : m_groupKey}),
           Tally{.failed = 1});
}

void TransferRun::recordForeignStagingEntries()
{
    for (const RunFolder *folder : {m_main.get(), m_backup.get()}) {
        // The backup pointer is null in a run without a backup folder.
        if (!folder)
            continue;
        // The backup's are named with its path: its rows are the destination's too.
        const QString where = folder == m_backup.get() ? folder->destination->path() + u'/' : QString();
        for (const QString &name : folder->destination->foreignStagingEntries()) {
            record(LogEntry({.time = m_clock(), .source = where + kStagingFolderName + u'/' + name, .target = std::nullopt,
                             .renamedFrom = std::nullopt, .outcome = LogOutcome::note,
                             .detail = u"not made by Tarvane; left where it is"_s}),
                   Tally{});
        }
    }
}

void TransferRun::recordDeviceRoute()
{
    if (m_route.library.isEmpty())
        return;
    const QString port = m_route.port.isEmpty() ? QString() : u", port "_s + m_route.port;
    // For whoever reads the log about a phone; the screen has nothing to say about it.
    appendRow(LogEntry({.time = m_clock(), .source = m_device.friendlyName(), .target = std::nullopt,
                            .renamedFrom = std::nullopt, .outcome = LogOutcome::note,
                            .detail = u"read through "_s + m_route.library + port}));
}

void TransferRun::recordOtherFiles()
{
    const auto note = [this](const QString &source, const QString &detail) {
        appendRow(LogEntry({.time = m_clock(), .source = source, .target = std::nullopt, .renamedFrom = std::nullopt,
                            .outcome = LogOutcome::note, .detail = detail}));
    };
    for (const QString &path : m_otherFiles.paths)
        note(path, u"not a photo or video; stays on the phone"_s);
    // paths may name fewer files than count holds. With a count of 12 and 10 paths, ten rows are
    // followed by one for the other 2.
    if (const std::int64_t rest = m_otherFiles.count - m_otherFiles.paths.size(); rest > 0) {
        note(m_device.friendlyName(), rest == 1 ? u"1 more file that is not a photo or video stays on the phone"_s
                                                : u"%1 more files that are not photos or videos stay on the phone"_s.arg(rest));
    }
}

// `finished` changes only the wording: that listed files were copied can be said only of a run
// that got through its units.
void TransferRun::recordUnreadable(bool finished)
{
    std::int64_t named = 0;
    for (qsizetype i = 0; i < m_unreadable.paths.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        // A folder whose files could not all be described, though it was listed, is named by those files.
        if (!m_unreadable.isUnlisted(at))
            continue;
        // listedInPath may be shorter than paths; a folder without an entry there counts as having
        // listed nothing.
        const bool listedSome = at < m_unreadable.listedInPath.size() && m_unreadable.listedInPath[at] > 0;
        QString detail = u"the device could not read this folder; the files in it were not transferred"_s;
        if (listedSome) {
            detail = finished ? u"the device stopped listing this folder; files it listed were copied and kept on the device"_s
                              : u"the device stopped listing this folder; files it listed were kept on the device"_s;
        }
        recordFailed(m_unreadable.paths[i], detail);
        ++named;
    }
    for (const QString &object : m_unreadable.objects) {
        recordFailed(object, u"the device could not describe this file; it was not transferred"_s);
        ++named;
    }
    // Past the first few the device names none: one row for them keeps the failed count whole.
    if (const std::int64_t rest = m_unreadable.count - named; rest > 0) {
        // One row, but the failed counter grows by the whole remainder: with a count of 9 and 6
        // named above, this adds 3.
        record(LogEntry({.time = m_clock(), .source = m_device.friendlyName(), .target = std::nullopt, .renamedFrom = std::nullopt,
                         .outcome = LogOutcome::failed,
                         .detail = u"%1 more folders or files on the device could not be read; they were not transferred"_s.arg(rest)}),
               Tally{.failed = rest});
    }
}

// Does not wait for the JPG: the task is kept in m_conversions while the unit goes on. The group
// key is passed along because m_groupKey will have moved on by the time the conversion ends.
void TransferRun::startConversion(const PlacedFile &placed)
{
    if (!m_converter || !isHeic(placed.item().name()))
        return;
    // "2024/05/a.heic" has its last slash at 7, giving the folder 2024, 05 and the name a.heic.
    // Without a slash the index is -1: mid(0) is the whole name, and the folder must be set empty
    // by hand because left(-1) would return the whole string.
    const qsizetype slash = placed.relativePath().lastIndexOf(u'/');
    FileTarget heic{.folder = slash < 0 ? QStringList{} : placed.relativePath().left(slash).split(u'/'),
                    .name = placed.relativePath().mid(slash + 1)};
    m_conversions.push_back(convertAndRecord(std::move(heic), placed.item().name(), placed.item().objectId(), m_groupKey));
}

// Takes its arguments by value, since the caller's strings may be gone or changed when the
// coroutine resumes.
QCoro::Task<> TransferRun::convertAndRecord(FileTarget heic, QString source, QString objectId, QString groupKey)
{
    // The run awaits every conversion before it ends: `this` outlives the wait.
    const QStringList folder = heic.folder;
    QCoro::Task<JpgCopy> converting = m_converter->convert(std::move(heic));
    const JpgCopy copy = co_await std::move(converting);
    if (copy.exists()) {
        // A JPG found already there gets its checksum line too; only a newly written one changes
        // its folder and needs that synced.
        m_main->manifest->append(copy.relativePath(), copy.sha256());
        if (copy.outcome() == JpgCopy::Outcome::written)
            m_main->foldersToSync.insert(folder);
        const QString detail = copy.outcome() == JpgCopy::Outcome::alreadyPresent ? u"JPG copy already there"_s
                                                                                 : u"JPG copy made"_s;
        // The empty Tally keeps JPG copies out of the copied count, which is about the phone's own
        // files.
        record(LogEntry({.time = m_clock(), .source = source, .target = copy.path(), .renamedFrom = std::nullopt,
                         .outcome = LogOutcome::converted, .detail = detail, .objectId = objectId, .groupKey = groupKey}),
               Tally{});
        co_return;
    }
    const bool cancelled = copy.outcome() == JpgCopy::Outcome::cancelled;
    // A cancelled conversion gets the same outcome as a failed one but is not counted in
    // notConverted.
    record(LogEntry({.time = m_clock(), .source = source, .target = std::nullopt, .renamedFrom = std::nullopt,
                     .outcome = LogOutcome::notConverted,
                     .detail = cancelled ? u"JPG copy not made (transfer cancelled)"_s
                                         : u"JPG copy not made: conversion failed ("_s + copy.problem() + u')',
                     .objectId = objectId,
                     .groupKey = groupKey}),
           Tally{.notConverted = cancelled ? 0 : 1});
}

// A failure to write the destination's records leaves as an exception, before the backup is tried.
// The backup's result is ignored here, as its loss does not stop the run.
QCoro::Task<> TransferRun::flushRecords(bool durable)
{
    co_await m_main->flushRecords(durable);
    // Published once, at the first flush after which the manifest has a path.
    if (!m_state.manifestPath() && m_main->manifest->path())
        emitState(m_state.copyWith({.manifestPath = m_main->manifest->path()}));
    co_await flushBackup(durable);
}

// True only if the backup's records were written or the failure was not held against it; false
// when there is no backup or it is already lost.
QCoro::Task<bool> TransferRun::flushBackup(bool durable)
{
    if (!m_backup || m_backup->lost)
        co_return false;
    // Carried out of the handler because co_await is not allowed inside a catch block.
    std::optional<FileSystemError> error;
    try {
        co_await m_backup->flushRecords(durable);
    } catch (const FileSystemError &failed) {
        error = failed;
    }
    std::optional<QString> failure;
    if (error)
        failure = co_await backupFailure(*error);
    // Records that cannot be written leave the backup folder's copies unvouched for.
    if (failure && !m_backup->lost)
        loseBackup(*failure);
    co_return !failure;
}

// settleUnit passes this to the ledger's commit, before the first deletion. It throws where
// flushRecords would carry on, so that settleUnit keeps the unit's originals.
QCoro::Task<> TransferRun::makeUnitDurable()
{
    co_await m_main->flushRecords(true);
    if (!m_state.manifestPath() && m_main->manifest->path())
        emitState(m_state.copyWith({.manifestPath = m_main->manifest->path()}));
    if (!m_backup)
        co_return;
    // Also false for a backup lost earlier, so that case throws as well.
    const bool written = co_await flushBackup(true);
    if (!written)
        throw BackupLost();
}

// The first reason stands; later calls change nothing and add no second note.
void TransferRun::loseBackup(const QString &why)
{
    if (!m_backup || m_backup->lost)
        return;
    // Set before the note and the emitted state, so that whatever follows already finds the backup
    // out of use.
    m_backup->lost = why;
    // Said once in the destination's log; the backup's own log cannot be trusted to take it.
    m_main->log->append(LogEntry({.time = m_clock(), .source = m_backup->destination->path(), .target = std::nullopt,
                                  .renamedFrom = std::nullopt, .outcome = LogOutcome::note,
                                  .detail = u"the backup folder takes no more files: "_s + why
                                      + u"; the files after this were copied to the destination only"_s}));
    emitState(m_state.copyWith({.backupProblem = why}));
}

} // namespace tarvane::app
