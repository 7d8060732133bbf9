/*
 * Turns the counts of a transfer into an ending, a heading and the sentences of its summary. The
 * functions keep nothing between calls and only read the state they are given, so their order does
 * not matter. filesLine tells what arrived and changes to separate counts when the destination and
 * the backup folder differ; notTransferredLine and unreadableLines tell what did not arrive and
 * what the phone could not read. resultLine uses reachedFiles to choose between the files line and
 * the run's message.
 */
#include "app/models/transfer_ending.h"

#include "app/models/amount_text.h"
#include "app/models/device_error_text.h"
#include "app/models/phone_path.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

QString files(std::int64_t count)
{
    return count == 1 ? u"1 file"_s : formatCount(count) + u" files"_s;
}

QString folders(std::int64_t count)
{
    return count == 1 ? u"1 folder"_s : formatCount(count) + u" folders"_s;
}

// "A", "A and B", "A, B and C".
QString listed(const QStringList &names)
{
    // value(0) gives an empty string for an empty list, where first() needs at least one entry.
    if (names.size() <= 1)
        return names.value(0);
    return names.first(names.size() - 1).join(u", "_s) + u" and "_s + names.last();
}

// Names, with how many more there are that the device did not name.
QString namedWithRest(const QStringList &names, std::int64_t rest)
{
    QStringList shown = names;
    // The rest joins as a last name, so two names and a rest of 3 read "A, B and 3 more"; zero or
    // less adds nothing.
    if (rest > 0)
        shown.append(formatCount(rest) + u" more"_s);
    return listed(shown);
}

} // namespace

TransferEnding endingOf(const TransferState &state)
{
    switch (state.phase()) {
    case TransferPhase::done:
        // Every failed row is a file or folder that did not arrive; a file never tried is one too.
        return state.failed() == 0 && state.filesNotTransferred() == 0 && state.unreadableFolders() == 0
                && state.notBackedUp() == 0
            ? TransferEnding::complete
            : TransferEnding::withProblems;
    case TransferPhase::cancelled:
        return TransferEnding::cancelled;
    case TransferPhase::disconnected:
        return TransferEnding::disconnected;
    default:
        return TransferEnding::stopped;
    }
}

QString headingOf(TransferEnding ending)
{
    switch (ending) {
    case TransferEnding::complete: return u"Transfer complete"_s;
    case TransferEnding::withProblems: return u"Finished with problems"_s;
    case TransferEnding::cancelled: return u"Transfer cancelled"_s;
    case TransferEnding::disconnected: return u"Device disconnected"_s;
    // There is no default, so a compiler can warn when an ending is added without a heading;
    // stopped takes the return after the switch.
    case TransferEnding::stopped: break;
    }
    return u"Transfer stopped"_s;
}

namespace {

// What one folder received: "copied 3 files to /dest (4 were already there)", or "all were already in /dest".
struct FolderPart {
    QString copied;  // empty when nothing was written there
    QString already; // for a folder that received nothing: how many were there already
};

// At most one of the two texts is set: a folder that was written to mentions its earlier files in
// brackets within copied, and one with no files at all leaves both empty.
FolderPart folderPart(const QString &name, std::int64_t copied, std::int64_t already, std::int64_t all)
{
    if (copied > 0) {
        const QString there = already == 0 ? QString()
            : already == 1                 ? u" (1 was already there)"_s
                                           : u" (%1 were already there)"_s.arg(formatCount(already));
        return {.copied = files(copied) + u" to "_s + name + there, .already = {}};
    }
    if (already == 0)
        return {};
    // The whole run is tested before the single file, so 1 of 1 reads "all were" and 1 of 9 reads
    // "1 was".
    const QString count = already == all ? u"all were"_s : already == 1 ? u"1 was"_s : formatCount(already) + u" were"_s;
    return {.copied = {}, .already = count + u" already in "_s + name};
}

// The two folders did not receive the same files: each one's count of its own.
QString filesLineByFolder(const TransferState &state)
{
    const std::int64_t all = state.filesInRun();
    // Every file placed in the destination is in the backup folder too, copied there or found there, unless it
    // missed it.
    const std::int64_t inBackup = state.copied() + state.skipped() - state.notBackedUp();
    // The destination is dereferenced here, so the caller must know it is set, as filesLine does.
    // What the backup folder already had is what it holds less what this run wrote: with 6 copied,
    // 4 skipped, 1 not backed up and 5 written to the backup, it holds 9 and had 4. The limit at 0
    // keeps a negative count out of the text.
    const FolderPart parts[] = {
        folderPart(*state.destinationPath(), state.copied(), state.skipped(), all),
        folderPart(u"the backup folder"_s, state.backupCopied(), std::max<std::int64_t>(inBackup - state.backupCopied(), 0), all),
    };
    QStringList copied;
    QStringList already;
    for (const FolderPart &part : parts) {
        if (!part.copied.isEmpty())
            copied.append(part.copied);
        if (!part.already.isEmpty())
            already.append(part.already);
    }
    // Folders that were written to share the opening clause, and each folder that only had files
    // already follows after a semicolon. With nothing written anywhere, the opening still gives
    // the size of the run.
    QString line = copied.isEmpty() ? u"Copied 0 of "_s + files(all) : u"Copied "_s + copied.join(u" and "_s);
    for (const QString &part : already)
        line += u"; "_s + part;
    return line + u'.';
}

} // namespace

QString filesLine(const TransferState &state)
{
    const std::int64_t all = state.filesInRun();
    // Has to come first: with no files, skipped() == all would hold as 0 == 0 and the line would
    // speak of all 0 files being there.
    if (all == 0)
        return u"There were no files to copy."_s;
    // With a backup folder the line names both folders, and "there" means there in both; when the two received
    // different files, each folder's own counts.
    const bool both = state.backupPath() && state.destinationPath();
    if (both && (state.newToOneFolderOnly() > 0 || state.notBackedUp() > 0))
        return filesLineByFolder(state);
    const QString folder = both ? u"in both folders"_s : u"in the folder"_s;
    if (state.skipped() == all)
        return all == 1 ? u"The 1 file was already %1."_s.arg(folder)
                        : u"All %1 files were already %2."_s.arg(formatCount(all), folder);
    // Both paths go into one arg call, which fills the markers in a single pass; with two chained
    // calls, a "%2" inside the first path would be replaced too.
    const QString to = both ? u" to %1 and %2"_s.arg(*state.destinationPath(), *state.backupPath()) : QString();
    // The total is left out only when two folders are named and every file was copied: 40 of 40
    // reads "Copied 40 files to ..." there, but "Copied 40 of 40 files" with one folder.
    QString line = state.copied() == all && both ? u"Copied %1"_s.arg(files(all)) + to
                                                 : u"Copied %1 of %2"_s.arg(formatCount(state.copied()), files(all)) + to;
    if (state.skipped() > 0)
        line += state.skipped() == 1 ? u"; 1 was already %1"_s.arg(folder)
                                     : u"; %1 were already %2"_s.arg(formatCount(state.skipped()), folder);
    return line + u'.';
}

bool reachedFiles(const TransferState &state)
{
    // A run that is done counts even with no files, so resultLine then says there were none to
    // copy instead of looking for a message.
    return state.phase() == TransferPhase::done || state.filesInRun() > 0;
}

QString resultLine(const TransferState &state)
{
    if (reachedFiles(state))
        return filesLine(state);
    // No message becomes an empty string. Only the text before the first line break is kept, since
    // the result must fit one line.
    const QString message = plainDeviceErrors(state.message().value_or(QString()));
    return message.section(u'\n', 0, 0);
}

namespace {

QString notBackedUpLine(const TransferState &state)
{
    const std::int64_t count = state.notBackedUp();
    if (count == 0)
        return {};
    // The reason is joined on after arg has filled in the count, so a percent sign in it stays
    // plain text.
    const QString why = state.backupProblem() ? u" ("_s + *state.backupProblem() + u')' : QString();
    return count == 1 ? u"1 file was not copied to the backup folder"_s + why + u" and is still on the phone."_s
                      : u"%1 files were not copied to the backup folder"_s.arg(formatCount(count)) + why
                            + u" and are still on the phone."_s;
}

} // namespace

QString notTransferredLine(const TransferState &state)
{
    const std::int64_t fileCount = state.filesNotTransferred();
    const std::int64_t folderCount = state.unreadableFolders();
    const QString backup = notBackedUpLine(state);
    if (fileCount == 0 && folderCount == 0)
        return backup;
    QString what;
    if (folderCount > 0 && fileCount > 0)
        what = folders(folderCount) + u" and "_s + files(fileCount);
    else
        what = folderCount > 0 ? folders(folderCount) : files(fileCount);
    // The verb follows the sum: 1 folder and 1 file make 2 and take "were".
    const bool one = fileCount + folderCount == 1;
    const QString line = what + (one ? u" was not transferred and is still on the phone."_s
                                     : u" were not transferred and are still on the phone."_s);
    return backup.isEmpty() ? line : line + u' ' + backup;
}

QStringList unreadableLines(const TransferState &state)
{
    const UnreadableParts &parts = state.unreadable();
    QStringList lines;
    if (state.unreadableFiles() > 0) {
        // Files named only by their folder are counted there: "2 files in DCIM/100APPLE".
        QStringList names;
        // Runs parallel to names: repeats[i] is how many objects gave names[i], so both lists must
        // grow together.
        std::vector<std::int64_t> repeats;
        for (const QString &object : parts.objects) {
            const QString name = phonePath(object);
            const qsizetype seen = names.indexOf(name);
            // Only names that give just a folder are merged; a full file name that turns up twice
            // keeps both entries.
            if (seen >= 0 && name.startsWith(u"a file in "_s)) {
                ++repeats[static_cast<std::size_t>(seen)];
                continue;
            }
            names.append(name);
            repeats.push_back(1);
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            const std::int64_t times = repeats[static_cast<std::size_t>(i)];
            // Only a name with this prefix can have a count above 1, so the cut stays within the
            // text: "a file in DCIM/100APPLE" counted twice becomes "2 files in DCIM/100APPLE".
            if (times > 1)
                names[i] = formatCount(times) + u" files in "_s + names[i].sliced(QStringLiteral("a file in ").size());
        }
        // The rest is taken from the number of objects, not of names, because a merged name stands
        // for several. With 5 unreadable files and 3 objects, two of them merged, two names are
        // shown and "2 more" follows.
        const QString which = names.isEmpty() ? files(state.unreadableFiles()) : namedWithRest(names, state.unreadableFiles() - parts.objects.size());
        lines.append(u"The phone could not read "_s + which + u'.');
    }
    QStringList unlisted;
    QStringList broken;
    for (qsizetype i = 0; i < parts.paths.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (!parts.isUnlisted(at))
            continue;
        // listedInPath may be shorter than paths; a folder without an entry counts as one that
        // listed nothing.
        const bool listedSome = at < parts.listedInPath.size() && parts.listedInPath[at] > 0;
        (listedSome ? broken : unlisted).append(phonePath(parts.paths[i]));
    }
    if (!unlisted.isEmpty())
        lines.append(unlisted.size() == 1
                         ? u"The phone could not list the folder "_s + unlisted.first() + u"; the files in it were not transferred."_s
                         : u"The phone could not list the folders "_s + listed(unlisted) + u"; the files in them were not transferred."_s);
    if (!broken.isEmpty())
        lines.append((broken.size() == 1 ? u"The phone stopped listing the folder "_s : u"The phone stopped listing the folders "_s)
                     + listed(broken) + u" part-way; the files it did not list were not transferred."_s);
    return lines;
}

} // namespace tarvane::app
