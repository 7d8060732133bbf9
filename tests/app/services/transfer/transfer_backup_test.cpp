// A run with a backup folder: the device is read once, each file is placed and verified in both folders, and in
// move mode an original goes only when its whole unit is verified in both. What goes wrong in the backup alone
// (full, removed, a link, bytes the disk does not keep) keeps the originals it concerns and never the destination's
// copies.
#include "app/models/transfer_ending.h"
#include "app/services/drive_check.h"
#include "app/services/transfer/transfer_run.h"
#include "support/folder_fixtures.h"
#include "support/small_file_system.h"
#include "tests/app/support/transfer_service_fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace tarvane::test;
using tarvane::app::LogEntry;
using tarvane::app::TransferEnding;


// Overwrites the first byte of every file closed after writing in a folder, from a thread of its own, as a disk that
// keeps other bytes than it was given: the copy is read back after it is closed.
class CorruptingWatch
{
public:
    explicit CorruptingWatch(const QString &folder)
        : m_folder(QFile::encodeName(folder).toStdString())
        , m_inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        ::inotify_add_watch(m_inotify, m_folder.c_str(), IN_CLOSE_WRITE);
        m_thread = std::thread([this] { watch(); });
    }
    ~CorruptingWatch()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_inotify);
    }
    [[nodiscard]] int corrupted() const { return m_corrupted; }

private:
    void watch()
    {
        alignas(inotify_event) char buffer[4096];
        while (!m_stop) {
            pollfd poller{.fd = m_inotify, .events = POLLIN, .revents = 0};
            if (::poll(&poller, 1, 20) <= 0)
                continue;
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // The probes a run makes as it opens the folder are left alone: only copies are read back.
                if (event->len > 0 && std::string_view(event->name).find("-probe-") == std::string_view::npos) {
                    const std::string path = m_folder + '/' + event->name;
                    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
                    if (fd >= 0 && ::pwrite(fd, "#", 1, 0) == 1)
                        ++m_corrupted;
                    if (fd >= 0)
                        ::close(fd);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::string m_folder;
    int m_inotify;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_corrupted{0};
    std::thread m_thread;
};

class TransferBackupTest : public TransferServiceTest
{
public:
    QString backup() const { return m_root.filePath(u"Backup"_s); }

protected:
    AppSettings withBackup(bool copyOnly) const { return settings(copyOnly).copyWith({.backup = backup()}); }

    TransferState runWithListener(const std::vector<std::vector<File>> &units, const AppSettings &runSettings,
                                  const std::function<void(const TransferState &)> &listener)
    {
        return await(m_service.run(
            TransferPlan{.device = m_device, .units = unitsOf(units)},
            [&](const TransferState &state) {
                onUpdate(state);
                listener(state);
            },
            runSettings));
    }

    // The photos below a folder, by relative path (logs, checksum lists and the staging folder left out).
    static std::map<std::string, std::string> photosIn(const QString &root)
    {
        std::map<std::string, std::string> files;
        QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName().startsWith(u"transfer-log-"_s) || path.contains(u"/.tarvane_staging/"_s))
                continue;
            files.emplace(QDir(root).relativeFilePath(path).toStdString(), readFile(path).toStdString());
        }
        return files;
    }

    // Every line of the folder's checksum list names a file there with that digest, as `sha256sum -c` checks.
    static void expectListHolds(const QString &root, const std::map<std::string, std::string> &photos)
    {
        QFile list(QDir(root).filePath(kManifestName));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << root.toStdString();
        std::map<std::string, std::string> listed;
        for (const QByteArray &line : list.readAll().split('\n')) {
            if (!line.isEmpty())
                listed.emplace(line.mid(66).toStdString(), line.left(64).toStdString());
        }
        std::map<std::string, std::string> expected;
        for (const auto &[path, content] : photos)
            expected.emplace(path, QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Sha256).toHex().toStdString());
        EXPECT_EQ(listed, expected) << root.toStdString();
    }

    // The originals deleted since the last call.
    std::vector<QString> deletedIds()
    {
        const std::vector<std::string> all = m_host.objectIdsOf(method::kDeleteObject);
        std::vector<QString> ids;
        for (std::size_t i = m_deletionsSeen; i < all.size(); ++i)
            ids.push_back(QString::fromStdString(all[i]));
        m_deletionsSeen = all.size();
        return ids;
    }

    std::size_t m_deletionsSeen = 0;
};

// The device is read once per file; each file is placed in both folders, both checksum lists vouch for them, the
// backup keeps its own copy of the rows, each row of the destination's log says where the backup copy is, and
// every original goes.
TEST_F(TransferBackupTest, eachFileIsReadOnceAndVerifiedInBothFoldersBeforeItsOriginalGoes)
{
    std::vector<std::vector<File>> units = singles(3);
    units.push_back({{"o4", u"IMG_0004.HEIC"_s, {.bytes = "heic bytes", .canDelete = true}},
                     {"o5", u"IMG_0004.MOV"_s, {.bytes = "movie bytes", .canDelete = true}}});
    serve(units);

    const TransferState end = run(units, withBackup(false));

    EXPECT_EQ(end.phase(), TransferPhase::done);
    EXPECT_EQ(endingOf(end), TransferEnding::complete);
    EXPECT_EQ(m_host.callCount(method::kCopyObject), 5);
    EXPECT_EQ(end.deletedFromDevice(), 5);
    EXPECT_EQ(end.notBackedUp(), 0);
    const std::map<std::string, std::string> expected{{"2023/IMG_0001.JPG", std::string(8, 'b')},
                                                      {"2023/IMG_0002.JPG", std::string(8, 'c')},
                                                      {"2023/IMG_0003.JPG", std::string(8, 'd')},
                                                      {"2023/IMG_0004.HEIC", "heic bytes"},
                                                      {"2023/IMG_0004.MOV", "movie bytes"}};
    EXPECT_EQ(photosIn(destination()), expected);
    EXPECT_EQ(photosIn(backup()), expected);
    expectListHolds(destination(), expected);
    expectListHolds(backup(), expected);
    EXPECT_EQ(readFile(QDir(backup()).filePath(kLogName)), logBytes()) << "the backup keeps the same rows";
    const QString main = QString::fromUtf8(logBytes());
    EXPECT_TRUE(main.contains(u"deleted from device; filed by the phone's date: the file has no capture date; backup copy: %1/2023/IMG_0004.MOV"_s.arg(backup()))) << main.toStdString();
    EXPECT_EQ(filesLine(end), u"Copied 5 files to %1 and %2."_s.arg(destination(), backup()));
    EXPECT_FALSE(QFileInfo::exists(backup() + u"/.tarvane_staging"_s));
}

// What goes wrong in the backup folder alone never costs the destination's copies: the files it concerns, and the
// rest of their units, stay on the phone, with the reason in their rows; the run goes on and ends with problems.
TEST_F(TransferBackupTest, aBackupThatFailsKeepsTheOriginalsItConcernsAndTheDestinationsCopies)
{
    struct Case {
        const char *name;
        std::function<void(TransferBackupTest &)> before;   // before the run
        std::function<void(TransferBackupTest &)> midRun;   // when the third file's turn comes
        std::vector<QString> deleted;                       // originals that go
        QString reason;                                     // in the kept rows
    };
    const QString elsewhere = m_root.filePath(u"elsewhere"_s);
    const Case cases[] = {
        {"removed mid-run", {}, [](TransferBackupTest &t) { QDir(t.backup()).removeRecursively(); }, {u"o1"_s, u"o2"_s},
         u"the backup folder was moved or removed"_s},
        {"swapped for a link mid-run", {},
         [elsewhere](TransferBackupTest &t) {
             QDir().rename(t.backup(), t.backup() + u"-moved"_s);
             QFile::link(elsewhere, t.backup());
         },
         {u"o1"_s, u"o2"_s}, u"the backup folder was moved or removed"_s},
        {"its dated folder is a link",
         [elsewhere](TransferBackupTest &t) {
             QDir().mkpath(t.backup());
             QFile::link(elsewhere, t.backup() + u"/2023"_s);
         },
         {}, {}, u"could not place the file: a link stands where a folder should be"_s},
    };
    const std::vector<std::vector<File>> units = singles(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(elsewhere);
        serve(units);
        deletedIds();
        if (c.before)
            c.before(*this);
        bool changed = false;
        const TransferState end = runWithListener(units, withBackup(false), [&](const TransferState &state) {
            if (c.midRun && !changed && state.currentFile() == u"IMG_0003.JPG"_s) {
                changed = true;
                c.midRun(*this);
            }
        });

        EXPECT_EQ(end.phase(), TransferPhase::done);
        EXPECT_EQ(endingOf(end), TransferEnding::withProblems);
        EXPECT_EQ(deletedIds(), c.deleted);
        EXPECT_EQ(end.notBackedUp(), 4 - static_cast<std::int64_t>(c.deleted.size()));
        EXPECT_EQ(photosIn(destination()).size(), 4u) << "every file is in the destination";
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing is written through a link";
        for (const LogEntry &entry : end.log()) {
            if (entry.source() == u"IMG_0004.JPG"_s) {
                EXPECT_TRUE(entry.detail().startsWith(u"kept on device (not copied to the backup folder: "_s + c.reason))
                    << entry.detail().toStdString();
            }
        }
        EXPECT_TRUE(notTransferredLine(end).contains(u"not copied to the backup folder"_s)) << notTransferredLine(end).toStdString();
        expectListHolds(destination(), photosIn(destination()));
    }
}

// Two backup folders (which only a run set up in code has): every folder is the same code, so each file is read once,
// placed and verified in all three, each folder keeps the rows and a checksum list of its own, and an original goes
// only when all three hold its unit; one backup folder lost mid-run spares the rest of the originals and nothing else.
TEST_F(TransferBackupTest, aRunOfThreeFoldersPlacesEachFileInEveryOneBeforeItsOriginalGoes)
{
    struct Case {
        const char *name;
        bool loseSecond; // the second backup folder is removed when the third file's turn comes
        std::vector<QString> deleted;
    };
    const Case cases[] = {
        {"every folder keeps every file", false, {u"o1"_s, u"o2"_s, u"o3"_s, u"o4"_s}},
        {"the second backup folder gone mid-run", true, {u"o1"_s, u"o2"_s}},
    };
    const std::vector<std::vector<File>> units = singles(4);
    const QString second = m_root.filePath(u"Second backup"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_root.path()).removeRecursively();
        serve(units);
        deletedIds();
        tarvane::app::DriveCheck drives;
        const int copiesBefore = m_host.callCount(method::kCopyObject);
        bool lost = false;
        tarvane::app::TransferRun run({.channel = m_channel,
                                       .clock = [this] { return m_now; },
                                       .conversionPool = nullptr,
                                       .drives = drives,
                                       .plan = {.device = m_device, .units = unitsOf(units)},
                                       .settings = settings(false),
                                       .onUpdate =
                                           [&](const TransferState &state) {
                                               onUpdate(state);
                                               if (c.loseSecond && !lost && state.currentFile() == u"IMG_0003.JPG"_s) {
                                                   lost = true;
                                                   QDir(second).removeRecursively();
                                               }
                                           },
                                       .backups = {backup(), second}});
        const TransferState end = await(run.run());

        EXPECT_EQ(end.phase(), TransferPhase::done);
        EXPECT_EQ(m_host.callCount(method::kCopyObject) - copiesBefore, 4) << "each file is read once";
        EXPECT_EQ(deletedIds(), c.deleted);
        EXPECT_EQ(end.notBackedUp(), 4 - static_cast<std::int64_t>(c.deleted.size()));
        const std::map<std::string, std::string> all{{"2023/IMG_0001.JPG", std::string(8, 'b')},
                                                     {"2023/IMG_0002.JPG", std::string(8, 'c')},
                                                     {"2023/IMG_0003.JPG", std::string(8, 'd')},
                                                     {"2023/IMG_0004.JPG", std::string(8, 'e')}};
        for (const QString &folder : {destination(), backup()}) {
            EXPECT_EQ(photosIn(folder), all) << folder.toStdString();
            expectListHolds(folder, all);
        }
        const QString rows = QString::fromUtf8(logBytes());
        for (const QString &folder : {backup(), second}) {
            EXPECT_TRUE(rows.contains(u"; backup copy: %1/2023/IMG_0001.JPG"_s.arg(folder))) << rows.toStdString();
        }
        if (c.loseSecond) {
            EXPECT_TRUE(rows.contains(u"IMG_0004.JPG\",\"\",\"copiedOnly\",\"kept on device (not copied to the backup folder: the backup folder was moved or removed)"_s))
                << rows.toStdString();
        } else {
            EXPECT_EQ(photosIn(second), all);
            expectListHolds(second, all);
            for (const QString &folder : {backup(), second})
                EXPECT_EQ(readFile(QDir(folder).filePath(kLogName)), logBytes()) << "each backup keeps the same rows";
        }
    }
}

// A backup copy whose bytes on disk are not what the device sent fails that file for the move: its original stays,
// its copy in the destination stays, and the file is never listed as backed up.
TEST_F(TransferBackupTest, aBackupCopyTheDiskDoesNotKeepFailsItsFileAlone)
{
    const std::vector<std::vector<File>> units = singles(2);
    serve(units);
    // Staged copies arrive in the backup's staging folder, made before the run.
    ASSERT_TRUE(QDir().mkpath(backup() + u"/.tarvane_staging"_s));
    std::optional<CorruptingWatch> disk;
    disk.emplace(backup() + u"/.tarvane_staging"_s);

    const TransferState end = run(units, withBackup(false));
    disk.reset();

    EXPECT_EQ(end.phase(), TransferPhase::done);
    EXPECT_TRUE(deletedIds().empty());
    EXPECT_EQ(end.notBackedUp(), 2);
    EXPECT_EQ(photosIn(destination()).size(), 2u);
    EXPECT_TRUE(photosIn(backup()).empty());
    for (const LogEntry &entry : end.log())
        EXPECT_EQ(entry.detail(), u"kept on device (not copied to the backup folder: verification failed: the backup copy on disk differs from what the device sent)"_s
                                      + tarvane::app::kFiledByPhoneDateClause);
    EXPECT_FALSE(QFileInfo::exists(backup() + u"/"_s + kManifestName)) << "nothing in the backup to vouch for";
}

// A backup disk that fills mid-run takes no more files; the originals of the files it holds went, the others stay.
TEST_F(TransferBackupTest, aBackupDiskThatFillsMidRunKeepsTheRestOnThePhone)
{
    const SmallFileSystem disk(backup(), u"1m"_s);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system for the backup: " << disk.failure().toStdString();
    const std::vector<std::vector<File>> units = singles(4, 100 * 1024);
    std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
    for (const auto &unit : units)
        objects.emplace(unit[0].objectId, unit[0].stored);
    m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), std::move(objects), 64 * 1024);
    bool filled = false;
    const TransferState end = runWithListener(units, withBackup(false), [&](const TransferState &state) {
        if (filled || state.currentFile() != u"IMG_0003.JPG"_s)
            return;
        filled = true;
        QFile filler(backup() + u"/filler"_s);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    });

    EXPECT_EQ(end.phase(), TransferPhase::done);
    EXPECT_EQ(deletedIds(), (std::vector<QString>{u"o1"_s, u"o2"_s}));
    EXPECT_EQ(end.notBackedUp(), 2);
    EXPECT_EQ(end.backupProblem(), u"the backup folder's drive is full"_s);
    EXPECT_EQ(photosIn(destination()).size(), 4u);
}

// A rerun reads from the phone only what one of the folders lacks, and places it where it is missing; a file in
// both is left unread. The counts say what each folder received, and a row whose folders fared differently says how
// in its backup clause (its outcome is the destination's).
TEST_F(TransferBackupTest, aRerunReadsOnlyWhatAFolderLacksAndPlacesItThere)
{
    const std::vector<std::vector<File>> units = singles(4);
    const struct {
        const char *what;
        bool backupHasAll;
        std::size_t inTheOther; // the first units the other folder already holds
        std::int64_t copied;
        std::int64_t backupCopied;
        QString filesLine;      // %1 the destination
        QString rowOfIMG_0004;  // %1 the backup folder
    } cases[] = {
        {"the backup holds all, the destination half", true, 2, 2, 0,
         u"Copied 2 files to %1 (2 were already there); all were already in the backup folder."_s,
         u"kept on device (copy-only mode); filed by the phone's date: the file has no capture date; backup copy: %1/2023/IMG_0004.JPG (already there)"_s},
        {"the destination holds all, the backup half", false, 2, 0, 2,
         u"Copied 2 files to the backup folder (2 were already there); all were already in %1."_s,
         u"kept on device (copy-only mode); filed by the phone's date: the file has no capture date; backup copy: %1/2023/IMG_0004.JPG (copied there by this run)"_s},
        {"the destination holds all, the backup is new", false, 0, 0, 4,
         u"Copied 4 files to the backup folder; all were already in %1."_s,
         u"kept on device (copy-only mode); filed by the phone's date: the file has no capture date; backup copy: %1/2023/IMG_0004.JPG (copied there by this run)"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_root.path()).removeRecursively();
        serve(units);
        // An earlier run filled one folder, and some of the other.
        const QString full = c.backupHasAll ? backup() : destination();
        const QString other = c.backupHasAll ? destination() : backup();
        ASSERT_EQ(run(units, settings(true).copyWith({.destination = full})).copied(), 4);
        const std::vector<std::vector<File>> some(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(c.inTheOther));
        if (!some.empty()) {
            ASSERT_EQ(run(some, settings(true).copyWith({.destination = other})).copied(), static_cast<std::int64_t>(some.size()));
        }
        serve(units);
        const auto readBefore = static_cast<std::ptrdiff_t>(m_host.objectIdsOf(method::kCopyObject).size());

        const TransferState end = run(units, withBackup(true));

        EXPECT_EQ(end.phase(), TransferPhase::done);
        EXPECT_EQ(endingOf(end), TransferEnding::complete);
        const std::vector<std::string> read = m_host.objectIdsOf(method::kCopyObject);
        const std::vector<std::string> lacking = c.inTheOther == 0 ? std::vector<std::string>{"o1", "o2", "o3", "o4"}
                                                                   : std::vector<std::string>{"o3", "o4"};
        EXPECT_EQ(std::vector<std::string>(read.begin() + readBefore, read.end()), lacking);
        EXPECT_EQ(photosIn(destination()), photosIn(backup()));
        EXPECT_EQ(photosIn(backup()).size(), 4u);
        EXPECT_EQ(end.copied(), c.copied);
        EXPECT_EQ(end.backupCopied(), c.backupCopied);
        EXPECT_EQ(filesLine(end), c.filesLine.arg(destination()));
        ASSERT_FALSE(end.log().empty());
        const LogEntry &last = end.log()[end.log().size() - 1];
        EXPECT_EQ(last.source(), u"IMG_0004.JPG"_s);
        EXPECT_EQ(last.detail(), c.rowOfIMG_0004.arg(backup()));
    }
}

// Once the backup folder is gone, a copy-only run reads from the phone only what the destination lacks; every file
// after that point is said to be missing from the backup.
TEST_F(TransferBackupTest, aBackupGoneMidRunStopsBeingReadForAndTheDestinationIsStillSpared)
{
    const std::vector<std::vector<File>> units = singles(4);
    serve(units);
    ASSERT_EQ(run(units, settings(true)).copied(), 4);
    ASSERT_EQ(run({units[2], units[3]}, settings(true).copyWith({.destination = backup()})).copied(), 2);
    serve(units);
    const auto readBefore = static_cast<std::ptrdiff_t>(m_host.objectIdsOf(method::kCopyObject).size());

    bool removed = false;
    const TransferState end = runWithListener(units, withBackup(true), [&](const TransferState &state) {
        if (!removed && state.currentFile() == u"IMG_0001.JPG"_s) {
            removed = true;
            QDir(backup()).removeRecursively();
        }
    });

    EXPECT_EQ(end.phase(), TransferPhase::done);
    const std::vector<std::string> read = m_host.objectIdsOf(method::kCopyObject);
    EXPECT_EQ(std::vector<std::string>(read.begin() + readBefore, read.end()), (std::vector<std::string>{"o1", "o2"}));
    EXPECT_EQ(end.notBackedUp(), 4);
    EXPECT_EQ(end.backupProblem(), u"the backup folder was moved or removed"_s);
    EXPECT_EQ(endingOf(end), TransferEnding::withProblems);
}

// A backup folder that cannot be one keeps the run from starting, before anything is made in it.
TEST_F(TransferBackupTest, aBackupFolderThatCannotBeOneKeepsTheRunFromStarting)
{
    // An empty mount point stays when the drive goes.
    const tarvane::test::UnpluggedDrive unplugged = tarvane::test::unpluggedDrive(m_root.path());
    ASSERT_FALSE(unplugged.fstab.isEmpty());
    const QString drive = unplugged.mountPoint;
    m_service.drives().setSources({.mountInfo = u"/proc/self/mountinfo"_s, .fstab = unplugged.fstab});
    // A file where the backup folder should be: it cannot be made, and the words name the backup folder.
    const QString blocked = m_root.filePath(u"blocked"_s);
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        QString backup;
        QString message; // the whole message, or its start when it ends with the system's words about the path
        bool whole = true;
    } cases[] = {
        {destination(), u"The backup folder is the destination folder. Choose another folder for the backup."_s},
        {destination() + u"/copies"_s, u"The backup folder is inside the destination folder. Choose a folder outside it."_s},
        {m_root.path(), u"The backup folder holds the destination folder. Choose a folder outside it."_s},
        {drive + u"/Backup"_s, u"Backup folder: The drive for %1/Backup is not connected."_s.arg(drive)},
        {blocked + u"/Backup"_s, u"Could not use the backup folder: "_s, false},
    };
    const std::vector<std::vector<File>> units = singles(1);
    serve(units);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.backup.toStdString());
        const TransferState end = run(units, settings(true).copyWith({.backup = c.backup}));

        EXPECT_EQ(end.phase(), TransferPhase::error);
        const QString message = end.message().value_or(QString());
        if (c.whole) {
            EXPECT_EQ(message, c.message);
        } else {
            EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
            EXPECT_TRUE(message.contains(c.backup)) << message.toStdString();
            EXPECT_FALSE(message.contains(u"destination"_s)) << message.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(destination() + u"/copies"_s));
        EXPECT_FALSE(QFileInfo::exists(drive + u"/Backup"_s));
    }
    drainBridge();
    EXPECT_EQ(m_host.callCount(method::kCopyObject), 0);
}

} // namespace
