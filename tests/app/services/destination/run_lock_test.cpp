// One run per folder across every spelling of its path: a run's lock file keeps out every other run while its
// process lives, and a killed run's is taken over; on an exFAT drive, where "Photos" and "PHOTOS" are one folder
// with two inodes, a second run through the other spelling does not start and removes nothing of the first.
#include "app/services/destination/destination.h"
#include "app/services/destination/run_lock.h"
#include "app/services/destination_check.h"
#include "app/services/drive_check.h"

#include "support/async_test.h"
#include "support/fuse_drive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using tarvane::app::Destination;
using tarvane::app::RunLockOwner;
using tarvane::app::UniqueFd;
using tarvane::test::await;
using tarvane::test::FuseDrive;

namespace {

// The owner a lock file of a process other than this one would name.
RunLockOwner ownerOf(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    EXPECT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray text = stat.readAll();
    RunLockOwner owner = RunLockOwner::thisProcess();
    owner.pid = pid;
    owner.processStart = text.mid(text.lastIndexOf(')') + 2).split(' ').value(19);
    return owner;
}

TEST(RunLockTest, aLiveRunKeepsTheFolderAndAGoneOneIsTakenOver)
{
    QProcess sleeper;
    sleeper.start(u"sleep"_s, {u"60"_s});
    ASSERT_TRUE(sleeper.waitForStarted());
    const RunLockOwner live = ownerOf(sleeper.processId());
    RunLockOwner gone = live;
    gone.processStart = "1"; // the pid's process now is not the one that wrote the file
    RunLockOwner earlierBoot = RunLockOwner::thisProcess();
    earlierBoot.bootId = "00000000-0000-0000-0000-000000000000";
    RunLockOwner elsewhere = live;
    elsewhere.host = "another-computer";

    struct Case {
        const char *name;
        std::optional<QByteArray> content; // none: no lock file
        bool old;                          // made a minute ago
        bool acquired;
    };
    const Case cases[] = {
        {"no lock file", std::nullopt, false, true},
        {"a live process's", live.text(), false, false},
        {"this process's own", RunLockOwner::thisProcess().text(), false, false},
        {"a process that is gone", gone.text(), false, true},
        {"an earlier boot's", earlierBoot.text(), false, true},
        {"another computer's", elsewhere.text(), false, false},
        {"one being written", QByteArray("tarvane run lock 1\npid 12"), false, false},
        {"one left half written", QByteArray("tarvane run lock 1\npid 12"), true, true},
        {"an earlier version's, empty", QByteArray(), true, true},
    };
    for (const Case &c : cases) {
        QTemporaryDir staging;
        const UniqueFd folder(::open(QFile::encodeName(staging.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const QString lockPath = staging.filePath(u".lock"_s);
        if (c.content) {
            QFile file(lockPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
            file.close();
            if (c.old) {
                const timespec minuteAgo{::time(nullptr) - 60, 0};
                const timespec times[2] = {minuteAgo, minuteAgo};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lockPath).constData(), times, 0), 0);
            }
        }
        EXPECT_EQ(tarvane::app::runLockHeld(folder.get()), c.content && !c.acquired) << c.name;
        std::optional<UniqueFd> lock = tarvane::app::acquireRunLock(folder.get(), staging.path(), u"0000abcd"_s);
        EXPECT_EQ(bool(lock), c.acquired) << c.name;
        QFile written(lockPath);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.name;
        // Taken over, the file names this run; kept out, it is left exactly as it was.
        EXPECT_EQ(written.readAll(), c.acquired ? RunLockOwner::thisProcess().text() : *c.content) << c.name;
        EXPECT_EQ(QDir(staging.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u".lock"_s}) << c.name;
        if (lock) {
            tarvane::app::releaseRunLock(folder.get(), *lock);
            EXPECT_FALSE(QFile::exists(lockPath)) << c.name;
        }
    }

    // A lock the file system lets meet (the same spelling, NFS) keeps the folder whatever the file says.
    QTemporaryDir staging;
    const UniqueFd folder(::open(QFile::encodeName(staging.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QFile held(staging.filePath(u".lock"_s));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(tarvane::app::runLockHeld(folder.get()));
    EXPECT_FALSE(tarvane::app::acquireRunLock(folder.get(), staging.path(), u"0000abcd"_s));
    sleeper.kill();
    sleeper.waitForFinished();
}

TEST(RunLockTest, anotherSpellingOfAFolderOnAnExfatDriveDoesNotGetIn)
{
    QTemporaryDir root;
    FuseDrive drive(FuseDrive::Format::exfat, root.filePath(u"drive.img"_s), root.filePath(u"mnt"_s));
    if (!drive.available())
        GTEST_SKIP() << drive.why().toStdString();
    ASSERT_TRUE(drive.mounted()) << drive.failure().toStdString();
    const QString photos = root.filePath(u"mnt/Photos"_s);
    const QString upper = root.filePath(u"mnt/PHOTOS"_s);

    std::unique_ptr<Destination> first = await(Destination::open(photos, u"0000aaaa"_s, QThreadPool::globalInstance()));
    ASSERT_TRUE(first);
    // A copy of the first run under way, which a second run's clean-up of staging must never remove.
    const QString partial = first->newStagingName(u"o1"_s);
    QFile copy(first->stagingPath(partial));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    copy.write("photo");
    copy.flush();

    tarvane::app::DriveCheck drives;
    EXPECT_EQ(tarvane::app::checkDestination(upper, drives).problem, tarvane::app::anotherTransferText());
    EXPECT_FALSE(await(Destination::open(upper, u"0000bbbb"_s, QThreadPool::globalInstance())));
    EXPECT_TRUE(QFile::exists(photos + u"/.tarvane_staging/"_s + partial));
    copy.close();
    await(first->discardStaged(partial));
    await(first->close());

    // Let go, the folder takes a run through any spelling.
    EXPECT_EQ(tarvane::app::checkDestination(upper, drives).problem, std::nullopt);
    std::unique_ptr<Destination> second = await(Destination::open(upper, u"0000cccc"_s, QThreadPool::globalInstance()));
    ASSERT_TRUE(second);
    await(second->close());
}

} // namespace
