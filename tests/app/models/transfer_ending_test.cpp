// What the summary says of a run's files in words: what arrived, what did not, and what the phone could not read.
#include "app/models/transfer_ending.h"

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;

// Counts are passed as the run would hold them and are not checked against each other. The failed
// count includes the unreadable parts, while files leaves out a part the phone could not describe:
// 2 files with 1 such failure are reported as 3.
TransferState doneWith(std::int64_t files, std::int64_t copied, std::int64_t skipped, std::int64_t failed, UnreadableParts unreadable = {})
{
    TransferState::Fields fields{.phase = TransferPhase::done, .totalFiles = files, .copied = copied, .skipped = skipped,
                                 .failed = failed, .unreadable = std::move(unreadable)};
    return TransferState(std::move(fields));
}

// The same state for a run with a backup folder: how many files it wrote there, how many of the run's files were
// new to one folder and already in the other, how many missed it.
TransferState withBackup(const TransferState &state, std::int64_t backupCopied, std::int64_t newToOneFolderOnly,
                         std::int64_t notBackedUp = 0)
{
    // copyWith leaves the counts of the given state alone, so copied and skipped still speak of
    // the destination folder. The problem text is set only when files missed the backup, because
    // the summary quotes it in brackets.
    return state.copyWith({.destinationPath = u"/home/anna/Pictures"_s, .backupPath = u"/media/anna/Backup"_s,
                           .notBackedUp = notBackedUp,
                           .backupProblem = notBackedUp > 0 ? std::optional(u"the backup folder's drive is full"_s) : std::nullopt,
                           .backupCopied = backupCopied, .newToOneFolderOnly = newToOneFolderOnly});
}

// Each row checks three things drawn from one state: the ending, the line on what was copied and
// the line on what was not. The second line is empty exactly when the ending is complete, and a
// file missing from the backup alone is enough for withProblems.
TEST(TransferEndingTest, filesAndWhatDidNotArriveAreCountedOnce)
{
    // Nothing was listed in this folder and its listing is marked as missing, so it counts as a
    // folder that did not arrive. The number of files in it is unknown, which is why it adds
    // nothing to the total: 1 of 2 files, not 1 of 3.
    const UnreadableParts oneFolder{.count = 1, .paths = {u"/Internal Storage/DCIM/101APPLE"_s}, .listedInPath = {0}, .unlisted = {true}};
    // The folder was listed, but one object in it could not be read. That object is a known file,
    // so it is added to the total and counted as a file not transferred.
    const UnreadableParts oneFile{.count = 1, .paths = {u"/Internal Storage/DCIM/100APPLE"_s}, .listedInPath = {3},
                                  .objects = {u"/Internal Storage/DCIM/100APPLE/IMG_0774.HEIC"_s}, .unlisted = {false}};
    // With a backup, newToOneFolderOnly tells apart runs whose other counts agree. One copied and
    // one skipped of 2 files, with 1 written to the backup, could be one file new to both folders
    // or one new to each; the value 2 says the latter, so the folders are reported separately. In
    // the row with 4 files, 1 is new to both and 2 to the backup alone, so the backup gets 3 and
    // already had 4 - 3 = 1.
    const struct {
        const char *what;
        TransferState state;
        TransferEnding ending;
        QString files;
        QString notTransferred;
    } cases[] = {
        {"nothing to copy", doneWith(0, 0, 0, 0), TransferEnding::complete, u"There were no files to copy."_s, {}},
        {"one file copied", doneWith(1, 1, 0, 0), TransferEnding::complete, u"Copied 1 of 1 file."_s, {}},
        {"new and old", doneWith(1204, 3, 1201, 0), TransferEnding::complete, u"Copied 3 of 1,204 files; 1,201 were already in the folder."_s, {}},
        {"one new, one old", doneWith(2, 1, 1, 0), TransferEnding::complete, u"Copied 1 of 2 files; 1 was already in the folder."_s, {}},
        {"nothing new", doneWith(99, 0, 99, 0), TransferEnding::complete, u"All 99 files were already in the folder."_s, {}},
        {"the one file already there", doneWith(1, 0, 1, 0), TransferEnding::complete, u"The 1 file was already in the folder."_s, {}},
        {"one failed", doneWith(3, 2, 0, 1), TransferEnding::withProblems, u"Copied 2 of 3 files."_s,
         u"1 file was not transferred and is still on the phone."_s},
        {"a file the phone could not describe", doneWith(2, 2, 0, 1, oneFile), TransferEnding::withProblems, u"Copied 2 of 3 files."_s,
         u"1 file was not transferred and is still on the phone."_s},
        {"a folder and a file", doneWith(2, 1, 0, 2, oneFolder), TransferEnding::withProblems, u"Copied 1 of 2 files."_s,
         u"1 folder and 1 file were not transferred and are still on the phone."_s},
        {"new to both folders", withBackup(doneWith(40, 40, 0, 0), 40, 0), TransferEnding::complete,
         u"Copied 40 files to /home/anna/Pictures and /media/anna/Backup."_s, {}},
        {"new to both, the rest in both", withBackup(doneWith(99, 3, 96, 0), 3, 0), TransferEnding::complete,
         u"Copied 3 of 99 files to /home/anna/Pictures and /media/anna/Backup; 96 were already in both folders."_s, {}},
        {"in both already", withBackup(doneWith(5, 0, 5, 0), 0, 0), TransferEnding::complete,
         u"All 5 files were already in both folders."_s, {}},
        {"all in the destination, new to the backup", withBackup(doneWith(7, 0, 7, 0), 7, 7), TransferEnding::complete,
         u"Copied 7 files to the backup folder; all were already in /home/anna/Pictures."_s, {}},
        {"some new to both, some new to the backup only", withBackup(doneWith(4, 1, 3, 0), 3, 2), TransferEnding::complete,
         u"Copied 1 file to /home/anna/Pictures (3 were already there) and 3 files to the backup folder (1 was already there)."_s, {}},
        {"one new to each folder alone", withBackup(doneWith(2, 1, 1, 0), 1, 2), TransferEnding::complete,
         u"Copied 1 file to /home/anna/Pictures (1 was already there) and 1 file to the backup folder (1 was already there)."_s, {}},
        {"new to the destination, all in the backup", withBackup(doneWith(4, 2, 2, 0), 0, 2), TransferEnding::complete,
         u"Copied 2 files to /home/anna/Pictures (2 were already there); all were already in the backup folder."_s, {}},
        {"one failed, the rest new to the backup only", withBackup(doneWith(5, 0, 4, 1), 4, 4), TransferEnding::withProblems,
         u"Copied 4 files to the backup folder; 4 were already in /home/anna/Pictures."_s,
         u"1 file was not transferred and is still on the phone."_s},
        {"the backup filled up part-way", withBackup(doneWith(4, 4, 0, 0), 2, 0, 2), TransferEnding::withProblems,
         u"Copied 4 files to /home/anna/Pictures and 2 files to the backup folder."_s,
         u"2 files were not copied to the backup folder (the backup folder's drive is full) and are still on the phone."_s},
        {"all in the destination, the backup full", withBackup(doneWith(3, 0, 3, 0), 0, 0, 3), TransferEnding::withProblems,
         u"Copied 0 of 3 files; all were already in /home/anna/Pictures."_s,
         u"3 files were not copied to the backup folder (the backup folder's drive is full) and are still on the phone."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(endingOf(c.state), c.ending);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(filesLine(c.state).toStdString(), c.files.toStdString());
        EXPECT_EQ(notTransferredLine(c.state).toStdString(), c.notTransferred.toStdString());
    }
}

// Paths lose the storage name in front, so /Internal Storage/DCIM/100APPLE reads DCIM/100APPLE,
// and the storage itself is called the phone's storage. Objects without a real name are counted by
// folder instead of being listed, and whatever the count holds beyond the named objects becomes
// "more": 5 parts with 2 objects leave 3 more.
TEST(TransferEndingTest, unreadablePartsAreNamedAsTheyAreFoundOnThePhone)
{
    const QString folder = u"/Internal Storage/DCIM/100APPLE"_s;
    const struct {
        const char *what;
        // paths, listedInPath and unlisted run in parallel, one entry per folder. An unlisted
        // folder with 0 entries was not listed at all; with 4 entries its listing broke off
        // part-way, and the two cases get separate sentences.
        UnreadableParts parts;
        QStringList lines;
    } cases[] = {
        {"a named file", {.count = 1, .paths = {folder}, .listedInPath = {3}, .objects = {folder + u"/IMG_0774.HEIC"_s}, .unlisted = {false}},
         {u"The phone could not read DCIM/100APPLE/IMG_0774.HEIC."_s}},
        {"two files it gave no names for, and more it did not name",
         {.count = 5, .paths = {folder}, .listedInPath = {3}, .objects = {folder + u"/(object o7)"_s, folder + u"/(object o9)"_s},
          .unlisted = {false}},
         {u"The phone could not read 2 files in DCIM/100APPLE and 3 more."_s}},
        {"a folder not listed, one broken off, and the storage itself",
         {.count = 3, .paths = {u"/Internal Storage/DCIM/101APPLE"_s, folder, u"/Internal Storage"_s}, .listedInPath = {0, 4, 0},
          .unlisted = {true, true, true}},
         {u"The phone could not list the folders DCIM/101APPLE and the phone's storage; the files in them were not transferred."_s,
          u"The phone stopped listing the folder DCIM/100APPLE part-way; the files it did not list were not transferred."_s}},
        {"nothing unreadable", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The file counts stay at zero, because these lines are drawn from the unreadable parts
        // alone.
        const QStringList lines = unreadableLines(doneWith(0, 0, 0, 0, c.parts));
        EXPECT_EQ(lines.join(u'\n').toStdString(), c.lines.join(u'\n').toStdString());
    }
}

// The one line a notice outside the window carries: the files line once the run reached the files (also when it
// stopped part-way), else why it stopped, in plain words and its first line only.
TEST(TransferEndingTest, theResultLineIsTheFilesLineOrWhyTheRunStoppedBeforeThem)
{
    // Total and copied are the only counts given, as the line under test depends on whether the
    // run got as far as having files.
    const auto ended = [](TransferPhase phase, std::int64_t files, std::int64_t copied, std::optional<QString> message) {
        TransferState::Fields fields{.phase = phase, .totalFiles = files, .copied = copied, .message = std::move(message)};
        return TransferState(std::move(fields));
    };
    // The phase matters as well as the count. A finished run with 0 files says there was nothing
    // to copy, while a failed one with 0 files gives its message. Once files are known, the
    // message is passed over: the unplugged run reports 2 of 5. For the failed listing, the part
    // before the colon stays, the technical text after it is replaced by plain words, and the
    // second line is dropped. A cancelled run without files or message gives an empty line.
    const struct {
        const char *what;
        TransferState state;
        QString line;
    } cases[] = {
        {"done", ended(TransferPhase::done, 40, 40, std::nullopt), u"Copied 40 of 40 files."_s},
        {"done with nothing to copy", ended(TransferPhase::done, 0, 0, std::nullopt), u"There were no files to copy."_s},
        {"unplugged part-way", ended(TransferPhase::disconnected, 5, 2, u"The device was disconnected."_s), u"Copied 2 of 5 files."_s},
        {"the listing failed", ended(TransferPhase::error, 0, 0, u"Could not list the device files: Open device failed (HRESULT 0x800700AA)\nmore"_s),
         u"Could not list the device files: Another program is using the phone."_s},
        {"cancelled while listing", ended(TransferPhase::cancelled, 0, 0, std::nullopt), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(resultLine(c.state).toStdString(), c.line.toStdString());
    }
}

} // namespace
} // namespace tarvane::app
