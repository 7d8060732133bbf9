/*
 * Runs Destination against real folders in a temporary directory. Opening takes a lock on the
 * destination folder and clears leftovers from its staging folder; a staging name is then
 * requested, bytes are written at the path for that name, and place() checks them against a digest
 * before moving them to their final name. The operations are tasks that run on the global thread
 * pool, and await turns them into plain calls. Links and moved folders are set up beside the
 * destination to show that writes do not leave it. The last test checks the naming rules the
 * clean-up relies on.
 */
#include "app/services/destination/destination.h"
#include "app/services/destination/staging_names.h"

#include "support/async_test.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using tarvane::app::Destination;
using tarvane::app::FileSystemError;
using tarvane::app::FileTarget;
using tarvane::app::PathEntry;
using tarvane::app::PlaceMethod;
using tarvane::app::Placement;
using tarvane::app::PlacementRequest;
using tarvane::test::await;

namespace {

// Gives lower-case hex, 64 characters. This is the form PlacementRequest takes as expectedDigest
// and writeStagingFile returns, so the results compare as plain strings.
QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The destination is Photos, one level below the temporary root, so a test can put link targets
// and outside files next to it. Photos itself is not created here: the first test opens it while
// it does not exist yet.
class DestinationTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QString dest() const { return path(u"Photos"_s); }
    QString inDest(const QString &relative) const { return dest() + u'/' + relative; }

    // Creates missing parent folders and replaces earlier content. A failed ASSERT_TRUE returns
    // from this helper alone, so the calling test is marked as failed but carries on.
    void writeFile(const QString &file, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // A file that cannot be opened reads as an empty array, just like an empty one. Where the
    // difference matters, test for existence with QFileInfo::exists.
    static QByteArray readFile(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // The result is a null pointer when another run holds the folder, so callers assert it before
    // use.
    std::unique_ptr<Destination> open(const QString &runId = u"0000abcd"_s) const
    {
        return await(Destination::open(dest(), runId, QThreadPool::globalInstance()));
    }

    // A staging copy as the host leaves it: written through the path the destination gives the host.
    QString stage(Destination &destination, const QByteArray &bytes, const QString &objectId = u"o1"_s) const
    {
        // The destination hands out the name and turns it into a path. place() takes the name, so
        // the name is what is returned.
        const QString name = destination.newStagingName(objectId);
        writeFile(destination.stagingPath(name), bytes);
        return name;
    }

    // The digest and length come from the bytes passed here, not from the staged file. Passing
    // other bytes than were staged therefore imitates a copy damaged on the way.
    Placement place(Destination &destination, const QString &stagingName, const QByteArray &bytes, const FileTarget &target) const
    {
        return await(destination.place(PlacementRequest{.stagingName = stagingName,
                                                        .expectedDigest = sha256Of(bytes),
                                                        .length = bytes.size(),
                                                        .modified = QDateTime(QDate(2023, 3, 7), QTime(9, 30, 15)),
                                                        .target = target}));
    }

    // The task must not have been awaited yet, because the exception surfaces inside await. An
    // exception of another type passes through and fails the test.
    template<typename Task>
    static FileSystemError failureOf(Task task)
    {
        try {
            await(std::move(task));
        } catch (const FileSystemError &error) {
            return error;
        }
        ADD_FAILURE() << "the operation succeeded";
        // Reached when nothing was thrown: the failure is already recorded, and this blank error
        // just lets the caller's checks run.
        return FileSystemError(QString(), QString());
    }

    // Built anew for each test and deleted with its contents afterwards, so tests do not see one
    // another's files.
    QTemporaryDir m_root;
};

// One run per destination, in this process or another: a second opening waits its turn, and giving the folder up
// leaves no staging folder behind.
TEST_F(DestinationTest, isHeldByOneRunAtATimeAndLeavesNothingBehind)
{
    std::unique_ptr<Destination> first = open();
    ASSERT_TRUE(first);
    EXPECT_TRUE(QDir(inDest(u".tarvane_staging"_s)).exists());
    // A different run id makes no difference: the lock belongs to the folder, not to the id.
    EXPECT_FALSE(open(u"0000beef"_s)) << "a second run in this process";
    // flock(1) takes the same kind of lock from another process.
    const int other = QProcess::execute(u"flock"_s, {u"--nonblock"_s, dest(), u"true"_s});
    // With --nonblock, flock exits with 1 when the lock is taken. If the program could not be
    // started, execute would return a negative number, so a missing tool cannot pass as a held
    // lock.
    EXPECT_EQ(other, 1) << "another process";
    // Through a link to the same folder it is the same lock.
    ASSERT_TRUE(QFile::link(dest(), path(u"link-to-photos"_s)));
    EXPECT_FALSE(await(Destination::open(path(u"link-to-photos"_s), u"0000cafe"_s, QThreadPool::globalInstance())));

    // The close has to be awaited before the checks below, since it is a task that gives up the
    // lock and removes the empty staging folder.
    await(first->close());
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(inDest(u".tarvane_staging"_s)));
    // Uses the same run id as the first opening, which shows that closing released the lock.
    std::unique_ptr<Destination> again = open();
    ASSERT_TRUE(again);
    await(again->close());
}

// The clean-up at the start removes only what this program makes in its staging folder; everything else stays and
// is named, whatever it is.
TEST_F(DestinationTest, theCleanUpRemovesOnlyItsOwnStagingFiles)
{
    const QString staging = inDest(u".tarvane_staging"_s);
    // Four of these names share a pattern: eight lower-case hex digits, a number or the word
    // probe, a label and the ending .partial. The fifth is recognised by its own prefix.
    const QStringList ours{u"1a2b3c4d-7-o12.partial"_s, u"1a2b3c4d-12-jpg.partial"_s, u"deadbeef-3-_store_00010001_DCIM_IMG_1.partial"_s,
                           u"deadbeef-probe-a_b.partial"_s, u".tarvane-download-Ab12Cd"_s};
    // Near misses that must survive: an ending after .partial, a run id in capitals, and .partial
    // without a run id in front.
    const QStringList theirs{u"IMG_0001.HEIC"_s, u"transfer-log-20240501-101500.csv"_s, u"1a2b3c4d-7-o12.partial.bak"_s,
                             u"1A2B3C4D-7-o12.partial"_s, u"notes.partial"_s};
    // The files must exist before open(), because the clean-up happens during opening.
    for (const QString &name : ours + theirs)
        writeFile(staging + u'/' + name, "x");
    QDir(staging).mkdir(u"1a2b3c4d-8-o13.partial"_s); // our name, but a folder: not ours to remove
    writeFile(path(u"outside.partial"_s), "outside");
    // The link's name fits the pattern, yet it must be reported as foreign and its target left
    // alone. The name is not enough: the entry has to be a regular file.
    ASSERT_TRUE(QFile::link(path(u"outside.partial"_s), staging + u"/1a2b3c4d-9-o14.partial"_s));

    std::unique_ptr<Destination> destination = open();
    ASSERT_TRUE(destination);
    QStringList expected = theirs + QStringList{u"1a2b3c4d-8-o13.partial"_s, u"1a2b3c4d-9-o14.partial"_s};
    // The lists are compared in order. The sort goes by character code, so 1A2B3C4D-7-o12.partial
    // comes before 1a2b3c4d-7-o12.partial.bak, and the digits come before IMG_0001.HEIC.
    expected.sort();
    EXPECT_EQ(destination->foreignStagingEntries(), expected);
    for (const QString &name : ours)
        EXPECT_FALSE(QFileInfo::exists(staging + u'/' + name)) << name.toStdString();
    for (const QString &name : theirs)
        EXPECT_EQ(readFile(staging + u'/' + name), "x") << name.toStdString();
    EXPECT_EQ(readFile(path(u"outside.partial"_s)), "outside");
    await(destination->close());
    EXPECT_TRUE(QDir(staging).exists()) << "a staging folder with someone else's files in it stays";
}

// Needs no fixture, since refusal() is static and judges a path without opening a destination.
TEST(DestinationRefusalTest, aFolderInsideAStagingFolderIsRefused)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(u"dest/.tarvane_staging/inner"_s);
    QFile::link(root.filePath(u"dest/.tarvane_staging"_s), root.filePath(u"innocent"_s));
    // Pairs a folder with whether it is refused. Whole path parts are compared, so
    // .tarvane_staging_old is allowed. The path need not exist: dest/./x/../.tarvane_staging
    // reduces to dest/.tarvane_staging although there is no x.
    const std::pair<QString, bool> cases[] = {
        {root.filePath(u"dest"_s), false},
        {root.filePath(u"dest/.tarvane_staging"_s), true},
        {root.filePath(u"dest/.tarvane_staging/inner"_s), true},
        {root.filePath(u"dest/.TARVANE_STAGING/x"_s), true},      // one folder on a drive that ignores case
        {root.filePath(u"innocent"_s), true},                     // a link that leads into one
        {root.filePath(u"dest/.tarvane_staging_old"_s), false},
        {root.filePath(u"dest/./x/../.tarvane_staging"_s), true},
    };
    for (const auto &[folder, refused] : cases) {
        // An empty optional means the folder may be used; otherwise it holds the text for the
        // user.
        const std::optional<QString> refusal = Destination::refusal(folder);
        EXPECT_EQ(refusal.has_value(), refused) << folder.toStdString();
        if (refusal) {
            // The message names .tarvane_staging in each refused case, even when the path given
            // was the link innocent or the spelling in capitals.
            EXPECT_EQ(*refusal, u"This folder is inside .tarvane_staging, where Tarvane keeps copies while it checks them. "
                                u"Choose a folder outside .tarvane_staging."_s);
        }
    }
}

TEST_F(DestinationTest, placesUnderItsNameAFreeNameOrFindsTheSameFileThere)
{
    std::unique_ptr<Destination> destination = open();
    ASSERT_TRUE(destination);
    // These traits depend on the file system that holds the temporary directory: it must be
    // case-sensitive and able to rename without replacing an existing file.
    EXPECT_EQ(destination->traits().placeMethod, PlaceMethod::renameNoReplace);
    EXPECT_TRUE(destination->traits().caseSensitive);
    EXPECT_FALSE(destination->traits().restrictedNames);
    EXPECT_FALSE(destination->traits().fatTimes);
    // The folder is given as separate path parts, and place() creates 2023/03 on the first call.
    const FileTarget target{.folder = {u"2023"_s, u"03"_s}, .name = u"IMG_0001.HEIC"_s};

    const Placement first = place(*destination, stage(*destination, "photo"), "photo", target);
    EXPECT_EQ(first.outcome, Placement::Outcome::placed);
    EXPECT_EQ(first.name, u"IMG_0001.HEIC"_s);
    EXPECT_EQ(readFile(inDest(u"2023/03/IMG_0001.HEIC"_s)), "photo");
    EXPECT_EQ(QFileInfo(inDest(u"2023/03/IMG_0001.HEIC"_s)).lastModified(), QDateTime(QDate(2023, 3, 7), QTime(9, 30, 15)));

    // IMG_0001.HEIC is taken by different bytes, so the number goes before the extension and gives
    // IMG_0001_1.HEIC.
    const Placement other = place(*destination, stage(*destination, "other"), "other", target);
    EXPECT_EQ(other.outcome, Placement::Outcome::placed);
    EXPECT_EQ(other.name, u"IMG_0001_1.HEIC"_s);
    // The same bytes as a file further along the chain: a copy of a copy is not made.
    const QString again = stage(*destination, "other");
    // The search compares content along the chain: IMG_0001.HEIC holds "photo" and differs,
    // IMG_0001_1.HEIC holds "other" and matches, so no IMG_0001_2.HEIC is made and the staged copy
    // is dropped.
    const Placement found = place(*destination, again, "other", target);
    EXPECT_EQ(found.outcome, Placement::Outcome::alreadyPresent);
    EXPECT_EQ(found.name, u"IMG_0001_1.HEIC"_s);
    EXPECT_FALSE(QFileInfo::exists(destination->stagingPath(again)));

    // A staging copy that does not read back as what was sent is removed, not placed.
    const QString corrupt = stage(*destination, "bitflip");
    // Both strings are seven bytes long, so a length check would let this through and the digest
    // has to catch it.
    EXPECT_EQ(place(*destination, corrupt, "bitfliq", target).outcome, Placement::Outcome::differs);
    EXPECT_FALSE(QFileInfo::exists(destination->stagingPath(corrupt)));
    // Two files for four placements: the duplicate and the damaged copy left nothing behind.
    EXPECT_EQ(QDir(inDest(u"2023/03"_s)).entryList(QDir::Files).size(), 2);
    await(destination->close());
}

// Nothing is ever written through a link: a dated folder that is one fails the file; a link at a target name is
// passed over like any other file.
TEST_F(DestinationTest, neverWritesThroughALink)
{
    // Two situations are prepared: 2023 is itself a link to a folder, while 2024 is a real folder
    // that contains a link named a.jpg.
    QDir().mkpath(path(u"elsewhere"_s));
    QDir().mkpath(dest());
    ASSERT_TRUE(QFile::link(path(u"elsewhere"_s), inDest(u"2023"_s)));
    writeFile(path(u"elsewhere.jpg"_s), "outside");
    QDir().mkpath(inDest(u"2024"_s));
    ASSERT_TRUE(QFile::link(path(u"elsewhere.jpg"_s), inDest(u"2024/a.jpg"_s)));

    std::unique_ptr<Destination> destination = open();
    ASSERT_TRUE(destination);
    const QString staged = stage(*destination, "photo");
    // Calls the destination directly because the place() helper awaits the task, and failureOf
    // needs it before that.
    const FileSystemError error = failureOf(destination->place(PlacementRequest{
        .stagingName = staged, .expectedDigest = sha256Of("photo"), .length = 5, .target = {{u"2023"_s}, u"a.jpg"_s}}));
    // The error names the link that stopped the placement, not the file that was to be placed.
    EXPECT_EQ(error.path(), inDest(u"2023"_s));
    EXPECT_EQ(error.systemMessage(), u"a link stands where a folder should be, and files are never written through links"_s);
    EXPECT_TRUE(QDir(path(u"elsewhere"_s)).isEmpty());

    // Reuses the same staged copy, so a placement that failed on its folder must leave that copy
    // where it was.
    const Placement beside = place(*destination, staged, "photo", {{u"2024"_s}, u"a.jpg"_s});
    EXPECT_EQ(beside.name, u"a_1.jpg"_s);
    EXPECT_EQ(readFile(path(u"elsewhere.jpg"_s)), "outside");
    await(destination->close());
}

// The run keeps working in the folder it opened; when the destination's path no longer leads there, or the
// staging folder was swapped for a link, it is told, and no write goes elsewhere.
TEST_F(DestinationTest, noticesAFolderMovedRemovedOrSwappedAndNeverFollowsIt)
{
    struct Case {
        const char *name;
        // Applied to a destination that is already open, so the run holds the old folder while its
        // path changes.
        std::function<void(const QString &dest, const QString &elsewhere)> change;
    };
    const Case cases[] = {
        {"destination renamed", [](const QString &d, const QString &) { QDir().rename(d, d + u"-moved"_s); }},
        {"destination removed", [](const QString &d, const QString &) { QDir(d).removeRecursively(); }},
        {"destination swapped for a link",
         [](const QString &d, const QString &e) {
             QDir().rename(d, d + u"-moved"_s);
             QFile::link(e, d);
         }},
        {"staging folder swapped for a link",
         [](const QString &d, const QString &e) {
             // Here the destination's own path still leads to the right folder, so ensureInPlace()
             // has to check the staging folder as well.
             QDir().rename(d + u"/.tarvane_staging"_s, d + u"/old-staging"_s);
             QFile::link(e, d + u"/.tarvane_staging"_s);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its folders for good, so it gets a root of its own.
        QTemporaryDir root;
        const QString d = root.filePath(u"Photos"_s);
        const QString elsewhere = root.filePath(u"elsewhere"_s);
        QDir().mkpath(elsewhere);
        std::unique_ptr<Destination> destination = await(Destination::open(d, u"0000abcd"_s, QThreadPool::globalInstance()));
        ASSERT_TRUE(destination);
        // Must succeed before the change; otherwise the failure below would not prove that the
        // change was noticed.
        await(destination->ensureInPlace());
        const QString staged = destination->newStagingName(u"o1"_s);
        c.change(d, elsewhere);

        EXPECT_TRUE(failureOf(destination->ensureInPlace()).isDestinationMoved());
        // The host writes through the opened staging folder, wherever it now is.
        QFile written(destination->stagingPath(staged));
        // The open may fail, for instance once the folder has been removed, and that is accepted.
        // What counts is that place() refuses afterwards, whether or not a staged copy exists.
        if (written.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            written.write("photo");
        written.close();
        EXPECT_TRUE(failureOf(destination->place(PlacementRequest{.stagingName = staged, .expectedDigest = sha256Of("photo"),
                                                                   .length = 5, .target = {{u"2023"_s}, u"a.jpg"_s}}))
                        .isDestinationMoved());
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing was written through the link";
        // Closing must still finish without an exception after the folder was moved, removed or
        // swapped.
        await(destination->close());
    }
}

TEST_F(DestinationTest, createsItsOwnFilesExclusivelyAndReadsAndWritesWhole)
{
    std::unique_ptr<Destination> destination = open();
    ASSERT_TRUE(destination);
    std::unique_ptr<tarvane::app::AppendOnlyFile> log = await(destination->createFile(u"log.csv"_s));
    log->append("one\r\n");
    log->append("two\r\n");
    // append() holds lines in memory, and they reach the file at flush().
    EXPECT_EQ(readFile(inDest(u"log.csv"_s)), "");
    await(log->flush(true));
    EXPECT_EQ(readFile(inDest(u"log.csv"_s)), "one\r\ntwo\r\n");
    EXPECT_EQ(failureOf(destination->createFile(u"log.csv"_s)).errorNumber(), EEXIST);
    writeFile(path(u"outside.csv"_s), "keep");
    ASSERT_TRUE(QFile::link(path(u"outside.csv"_s), inDest(u"linked.csv"_s)));
    // Exclusive creation counts a link as an existing name, so it fails with EEXIST instead of
    // opening the file behind it.
    EXPECT_EQ(failureOf(destination->createFile(u"linked.csv"_s)).errorNumber(), EEXIST);
    EXPECT_EQ(readFile(path(u"outside.csv"_s)), "keep");

    // The file is held: renaming the folder under it keeps every line in the one file.
    QDir().rename(dest(), dest() + u"-moved"_s);
    log->append("three\r\n");
    await(log->flush(false));
    EXPECT_EQ(readFile(dest() + u"-moved/log.csv"_s), "one\r\ntwo\r\nthree\r\n");
    // Puts the folder back, because the steps below use the original path again.
    QDir().rename(dest() + u"-moved"_s, dest());

    const QString jpg = destination->newStagingName(u"jpg"_s);
    // The returned digest covers the bytes written, so a caller can pass it on as the expected
    // digest.
    EXPECT_EQ(await(destination->writeStagingFile(jpg, "jpeg bytes")), sha256Of("jpeg bytes"));
    EXPECT_EQ(await(destination->stagedLength(jpg)), 10);
    EXPECT_EQ(await(destination->stagedHead(jpg)), "jpeg bytes") << "a copy shorter than a head is read whole";
    const QString longer = destination->newStagingName(u"long"_s);
    await(destination->writeStagingFile(longer, QByteArray(100, 'x')));
    EXPECT_EQ(await(destination->stagedHead(longer)), QByteArray(32, 'x')) << "a head is the first 32 bytes";
    await(destination->discardStaged(longer));
    writeFile(inDest(u"2023/a.HEIC"_s), "heic");
    // The target is relative to the destination, here 2023/a.HEIC.
    const tarvane::app::FileContent content = await(destination->readFile({{u"2023"_s}, u"a.HEIC"_s}));
    EXPECT_EQ(content.bytes, "heic");
    await(destination->discardStaged(jpg));
    await(destination->close());
}

TEST(StagingNamesTest, areTheRunsOwnAndFitAFileName)
{
    using tarvane::app::isOwnStagingName;
    using tarvane::app::stagingFileName;
    // The parts are joined as run id, number and label. In the label, the colon and slash become
    // underscores, so o1A:2/b turns into o1A_2_b and cannot form a path.
    EXPECT_EQ(stagingFileName(u"0000abcd"_s, 3, u"o1A:2/b"_s), u"0000abcd-3-o1A_2_b.partial"_s);
    // With its ending, the id is 323 characters long and must be shortened. The two ids differ in
    // their last character, so cutting off the tail alone would give both the same name.
    const QString longId = u"/store_00010001/DCIM/"_s + QString(300, u'x');
    const QString a = stagingFileName(u"0000abcd"_s, 1, longId + u"/A"_s);
    const QString b = stagingFileName(u"0000abcd"_s, 1, longId + u"/B"_s);
    EXPECT_NE(a, b);
    // The limit of 255 is counted in UTF-8 bytes, not characters.
    EXPECT_LE(a.toUtf8().size(), 255);
    // A shortened name must still be recognised, or the clean-up would keep it as a foreign file.
    EXPECT_TRUE(isOwnStagingName(a));
    EXPECT_TRUE(isOwnStagingName(tarvane::app::probeFileName(u"0000abcd"_s, u"a:b"_s)));
    // Ties the run id generator to the recogniser: a change to the id's length or alphabet has to
    // be made in both.
    EXPECT_TRUE(tarvane::app::newRunId().size() == 8 && isOwnStagingName(tarvane::app::newRunId() + u"-1-o1.partial"_s));
}

} // namespace
