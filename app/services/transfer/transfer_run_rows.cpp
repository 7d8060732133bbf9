/*
 * Turns what a run decides into log rows and keeps the published totals in step with them. A
 * placed file becomes a row through placedRow and a set of count changes through placedCounts;
 * record then appends the row to each folder of the run and publishes it. appendRow and show are
 * the two halves of record, called apart when a row must be written before its outcome is settled,
 * as in move mode. Rows wait in the folders until flushRecords has them kept. HEIC conversions run
 * alongside as coroutines and record their own rows when they end.
 */
#include "app/services/transfer/transfer_run.h"

#include "app/services/destination/destination.h"
#include "app/services/destination/staging_names.h"
#include "app/services/file_system_error.h"
#include "app/services/heic_converter.h"
#include "app/services/log_service.h"
#include "app/services/manifest_service.h"
#include "app/services/transfer/run_folder.h"

#include <algorithm>

// Recording each decision as a log row (kept until the next flush, on screen at once), the rows of a HEIC's JPG
// copy as it is made, and making rows, checksum lines and placed files durable.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

const QString kAlreadyAtDestination = u"already at the destination (same name, size and date)"_s;

// Goes by the extension alone, in either case: IMG_1.HEIC counts, whatever the file holds.
bool isHeic(const QString &name)
{
    return name.endsWith(u".heic"_s, Qt::CaseInsensitive) || name.endsWith(u".heif"_s, Qt::CaseInsensitive);
}

// Written into the destination and found already in the backup folder, or the other way round.
bool newToOneFolderOnly(const PlacedFile &placed, const FolderCopy &backup)
{
    // A backup that has no copy is not a difference here; placedCounts counts that under
    // notBackedUp. Written at the destination but found in the backup gives true; written in both,
    // or found in both, gives false.
    return !backup.missing && backup.written != placed.inDestination().written;
}

bool newToOneFolderOnly(const PlacedFile &placed)
{
    // The first copy is the destination's, so the search starts at the second. The list must hold
    // at least that one for begin() + 1 to be valid; without backup folders the range is empty and
    // the answer is false.
    const std::vector<FolderCopy> &copies = placed.copies();
    return std::any_of(copies.begin() + 1, copies.end(), [&placed](const FolderCopy &copy) { return newToOneFolderOnly(placed, copy); });
}

// True once a backup folder took a new copy in this run; a copy found there already does not
// count.
bool backupWritten(const PlacedFile &placed)
{
    const std::vector<FolderCopy> &copies = placed.copies();
    return std::any_of(copies.begin() + 1, copies.end(), [](const FolderCopy &copy) { return copy.written; });
}

} // namespace

// Builds the row without recording it. In move mode settleUnit calls it with `deleted` set before
// the deletion is tried, and again with it unset if the original stays after all.
LogEntry TransferRun::placedRow(const PlacedFile &placed, const UnitContext &unit, bool deleted, const QString &detail) const
{
    // The later cases win: a file already present stays alreadyPresent even when its original is
    // deleted, and a renamed one stays renamed. What became of the original is then told by the
    // detail only.
    LogOutcome outcome = deleted ? LogOutcome::moved : LogOutcome::copiedOnly;
    if (placed.alreadyPresent())
        outcome = LogOutcome::alreadyPresent;
    else if (placed.renamedFrom())
        outcome = LogOutcome::renamed;
    // Only copy-only runs leave files unread, so the original's fate needs no words.
    QString said = placed.unread() ? kAlreadyAtDestination : detail;
    // A photo without a date lands in today's folder; without a word it would seem misfiled.
    if (unit.filedByToday)
        said += u"; the phone gave no date for it, so it was filed by today's date ("_s + unit.filedByToday->toString(Qt::ISODate) + u')';
    else if (unit.filedByPhoneDate)
        said += kFiledByPhoneDateClause;
    // Where the file went in each backup folder, or why it did not (unless its kept reason says so already). The
    // outcome is the destination's: when a backup folder fared otherwise, the clause says how.
    for (auto copy = placed.copies().begin() + 1; copy != placed.copies().end(); ++copy) {
        if (!copy->missing) {
            // Says nothing when the backup fared like the destination. If the destination's copy
            // was written and the backup's was found, the clause ends in "(already there)"; the
            // other way round, in "(copied there by this run)".
            const QString difference = !newToOneFolderOnly(placed, *copy) ? QString()
                : copy->written                                          ? u" (copied there by this run)"_s
                                                                         : u" (already there)"_s;
            said += u"; backup copy: "_s + copy->folder->pathOf(*copy) + difference;
        } else if (!said.contains(u"not copied to the backup folder"_s)) {
            said += u"; not copied to the backup folder: "_s + *copy->missing;
        }
    }
    const FolderCopy &copy = placed.inDestination();
    return LogEntry({.time = m_clock(),
                     .source = placed.item().name(),
                     .target = copy.folder->pathOf(copy),
                     .renamedFrom = placed.renamedFrom(),
                     .outcome = outcome,
                     .detail = said,
                     .objectId = placed.item().objectId(),
                     .groupKey = unit.groupKey,
                     .folderDate = unit.folderDate});
}

// Each count is 0 or 1. copied and skipped exclude each other, as do deletedFromDevice and
// keptOnDevice, while the others come on top: a file copied under a new name whose original stays
// gives copied 1, renamed 1, keptOnDevice 1.
TransferStateChanges TransferRun::placedCounts(const PlacedFile &placed, bool deleted)
{
    const auto one = [](bool counts) { return std::int64_t{counts ? 1 : 0}; };
    return {.copied = one(!placed.alreadyPresent()),
            .skipped = one(placed.alreadyPresent()),
            .renamed = one(placed.renamedFrom().has_value()),
            .deletedFromDevice = one(deleted),
            .keptOnDevice = one(!deleted),
            .notBackedUp = one(placed.notInEveryFolder().has_value()),
            .backupCopied = one(backupWritten(placed)),
            .newToOneFolderOnly = one(newToOneFolderOnly(placed))};
}

void TransferRun::record(LogEntry entry, const TransferStateChanges &counted)
{
    appendRow(entry);
    // Comes second because it moves the entry away.
    show(std::move(entry), counted);
}

// Backup folders get the same rows as the destination. Neither the screen nor the totals change,
// so a caller that wants those must also call show.
void TransferRun::appendRow(const LogEntry &entry)
{
    for (RunFolder *folder : m_folderList)
        folder->append(entry);
}

// Publishes without logging. settleUnit uses it for rows it has already appended, which record
// would write a second time.
void TransferRun::show(LogEntry entry, const TransferStateChanges &counted)
{
    const TransferState &now = m_state;
    // A count left unset adds nothing, so callers name only what changes: {.failed = 1} takes 2
    // failed to 3 and leaves the other totals alone.
    const auto plus = [](std::int64_t count, const std::optional<std::int64_t> &more) { return count + more.value_or(0); };
    // The totals and the row go out in one state, so neither is seen without the other.
    emitState(now.copyWith({.copied = plus(now.copied(), counted.copied),
                            .skipped = plus(now.skipped(), counted.skipped),
                            .renamed = plus(now.renamed(), counted.renamed),
                            .failed = plus(now.failed(), counted.failed),
                            .deletedFromDevice = plus(now.deletedFromDevice(), counted.deletedFromDevice),
                            .keptOnDevice = plus(now.keptOnDevice(), counted.keptOnDevice),
                            .notConverted = plus(now.notConverted(), counted.notConverted),
                            .notBackedUp = plus(now.notBackedUp(), counted.notBackedUp),
                            .backupCopied = plus(now.backupCopied(), counted.backupCopied),
                            .newToOneFolderOnly = plus(now.newToOneFolderOnly(), counted.newToOneFolderOnly)})
                  .withLogEntry(std::move(entry)));
}

// A failure without an object id, such as an unreadable folder, drops the group key too and so
// belongs to no group.
void TransferRun::recordFailed(const QString &source, const QString &why, const QString &objectId, const QString &groupKey)
{
    record(LogEntry({.time = m_clock(), .source = source, .target = std::nullopt, .renamedFrom = std::nullopt,
                     .outcome = LogOutcome::failed, .detail = why, .objectId = objectId,
                     .groupKey = objectId.isEmpty() ? QString() : groupKey}),
           {.failed = 1});
}

void TransferRun::recordForeignStagingEntries()
{
    for (const RunFolder *folder : m_folderList) {
        // A backup's are named with its path: its rows are the destination's too.
        const QString where = folder->role() == RunFolder::Role::backup ? folder->destination().path() + u'/' : QString();
        for (const QString &name : folder->destination().foreignStagingEntries()) {
            // A note with no counts: the row shows on screen but the totals stay as they were.
            record(LogEntry({.time = m_clock(), .source = where + kStagingFolderName + u'/' + name, .target = std::nullopt,
                             .renamedFrom = std::nullopt, .outcome = LogOutcome::note,
                             .detail = u"not made by Tarvane; left where it is"_s}),
                   {});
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

// These rows go to the log only, through appendRow, and change no total.
void TransferRun::recordOtherFiles()
{
    const auto note = [this](const QString &source, const QString &detail) {
        appendRow(LogEntry({.time = m_clock(), .source = source, .target = std::nullopt, .renamedFrom = std::nullopt,
                            .outcome = LogOutcome::note, .detail = detail}));
    };
    for (const QString &path : m_otherFiles.paths)
        note(path, u"not a photo or video; stays on the phone"_s);
    // The list of paths may be shorter than the count: 12 files with 10 paths leave 2, told in a
    // single row under the device's name.
    if (const std::int64_t rest = m_otherFiles.count - m_otherFiles.paths.size(); rest > 0) {
        note(m_device.friendlyName(), rest == 1 ? u"1 more file that is not a photo or video stays on the phone"_s
                                                : u"%1 more files that are not photos or videos stay on the phone"_s.arg(rest));
    }
}

// `finished` changes only the wording for folders that were listed in part: whether the files they
// did list were copied, or merely kept on the device.
void TransferRun::recordUnreadable(bool finished)
{
    std::int64_t named = 0;
    for (qsizetype i = 0; i < m_unreadable.paths.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        // A folder whose files could not all be described, though it was listed, is named by those files.
        if (!m_unreadable.isUnlisted(at))
            continue;
        // listedInPath may be shorter than paths; a folder beyond its end is taken as having
        // listed nothing.
        const bool listedSome = at < m_unreadable.listedInPath.size() && m_unreadable.listedInPath[at] > 0;
        QString detail = u"the device could not read this folder; the files in it were not transferred"_s;
        if (listedSome) {
            detail = finished ? u"the device stopped listing this folder; files it listed were copied and kept on the device"_s
                              : u"the device stopped listing this folder; files it listed were kept on the device"_s;
        }
        recordFailed(m_unreadable.paths[i], detail);
        // Counts the rows written, not the paths looked at, so folders skipped above stay out of
        // it.
        ++named;
    }
    for (const QString &object : m_unreadable.objects) {
        recordFailed(object, u"the device could not describe this file; it was not transferred"_s);
        ++named;
    }
    // Past the first few the device names none: one row for them keeps the failed count whole.
    if (const std::int64_t rest = m_unreadable.count - named; rest > 0) {
        // One row can stand for several failures: with a count of 7 and 5 named, it adds 2 to the
        // failed total, not 1.
        record(LogEntry({.time = m_clock(), .source = m_device.friendlyName(), .target = std::nullopt, .renamedFrom = std::nullopt,
                         .outcome = LogOutcome::failed,
                         .detail = u"%1 more folders or files on the device could not be read; they were not transferred"_s.arg(rest)}),
               {.failed = rest});
    }
}

void TransferRun::startConversion(const PlacedFile &placed, const UnitContext &unit)
{
    // Goes by the name on the phone, not the one the file was placed under.
    if (!m_converter || !isHeic(placed.item().name()))
        return;
    // "2024/05/IMG_1.heic" gives the folder 2024, 05 and the name IMG_1.heic. Without a slash the
    // index is -1: mid(0) is the whole name, but left(-1) would return the whole name as well,
    // hence the separate empty folder.
    const qsizetype slash = placed.relativePath().lastIndexOf(u'/');
    FileTarget heic{.folder = slash < 0 ? QStringList{} : placed.relativePath().left(slash).split(u'/'),
                    .name = placed.relativePath().mid(slash + 1)};
    // The task is kept so that the run can await it later; copying goes on meanwhile.
    m_conversions.push_back(convertAndRecord(std::move(heic), placed.item().name(), placed.item().objectId(), unit.groupKey));
}

void TransferRun::tellPlaced(const PlacedFile &placed, const UnitContext &unit) const
{
    if (m_onPlaced)
        m_onPlaced(unit.groupKey, destination().pathOf(placed.inDestination()));
}

// Takes its arguments by value because the unit and its placed files may be gone when the
// conversion resumes.
QCoro::Task<> TransferRun::convertAndRecord(FileTarget heic, QString source, QString objectId, QString groupKey)
{
    // The run awaits every conversion before it ends: `this` outlives the wait.
    const QStringList folder = heic.folder;
    QCoro::Task<JpgCopy> converting = m_converter->convert(std::move(heic));
    const JpgCopy copy = co_await std::move(converting);
    if (copy.exists()) {
        // A JPG found already there gets its checksum line too; only a newly written one reports
        // its folder as written to.
        destination().list(copy.relativePath(), copy.sha256());
        if (copy.outcome() == JpgCopy::Outcome::written)
            destination().written(folder);
        const QString detail = copy.outcome() == JpgCopy::Outcome::alreadyPresent ? u"JPG copy already there"_s
                                                                                 : u"JPG copy made"_s;
        record(LogEntry({.time = m_clock(), .source = source, .target = copy.path(), .renamedFrom = std::nullopt,
                         .outcome = LogOutcome::converted, .detail = detail, .objectId = objectId, .groupKey = groupKey}),
               {});
        co_return;
    }
    // A cancelled conversion still gets its row but is not counted as notConverted.
    const bool cancelled = copy.outcome() == JpgCopy::Outcome::cancelled;
    record(LogEntry({.time = m_clock(), .source = source, .target = std::nullopt, .renamedFrom = std::nullopt,
                     .outcome = LogOutcome::notConverted,
                     .detail = cancelled ? u"JPG copy not made (transfer cancelled)"_s
                                         : u"JPG copy not made: conversion failed ("_s + copy.problem() + u')',
                     .objectId = objectId,
                     .groupKey = groupKey}),
           {.notConverted = cancelled ? 0 : 1});
}

// `durable` is passed on to each folder: copy-only runs leave it false after most units and set it
// once 64 rows have gathered.
QCoro::Task<> TransferRun::flushRecords(bool durable)
{
    for (RunFolder *folder : m_folderList) {
        co_await folder->keep(durable);
        if (folder == m_folderList.front())
            noteManifest();
    }
}

void TransferRun::noteManifest()
{
    // Publishes the path once: when the state has it, later calls do nothing. settleUnit calls
    // this itself because the ledger's commit does not pass through flushRecords.
    if (!m_state.manifestPath() && destination().manifest().path())
        emitState(m_state.copyWith({.manifestPath = destination().manifest().path()}));
}

void TransferRun::backupLost(const RunFolder &folder, const QString &why)
{
    // Said once in the destination's log; the backup's own log cannot be trusted to take it.
    destination().append(LogEntry({.time = m_clock(), .source = folder.destination().path(), .target = std::nullopt,
                                   .renamedFrom = std::nullopt, .outcome = LogOutcome::note,
                                   .detail = u"the backup folder takes no more files: "_s + why
                                       + u"; the files after this were copied to the destination only"_s}));
    // The reason reaches the screen through the state, since the note above is appended without
    // being shown.
    emitState(m_state.copyWith({.backupProblem = why}));
}

} // namespace tarvane::app
