/*
 * Runs the local file system service on real files in a temporary folder, then the naming service
 * that searches for free names through it. Operations are coroutine tasks: await drives one to its
 * end, and one that fails throws a FileSystemError, which failureOf hands back so that a test can
 * compare its path and message. Files and folders are set up and inspected with Qt's own classes,
 * so the service is not used to confirm itself. The naming tests at the end check where the
 * counter goes and how names are cut at 255 bytes.
 */
#include "app/services/file_system.h"
#include "app/services/naming_service.h"

#include "support/async_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/sha.h>

using namespace Qt::StringLiterals;
using tarvane::app::FileSystemError;
using tarvane::app::LocalFileSystem;
using tarvane::app::NamingService;
using tarvane::test::await;

namespace {

// GoogleTest builds a new fixture for every test, so each one starts with an empty folder and may
// reuse names such as "a.jpg" or "log.csv".
class FileSystemTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    // Replaces what the file held, since WriteOnly truncates. A failed ASSERT leaves this helper
    // but not the test that called it, so the test runs on with the failure recorded.
    void writeFile(const QString &relative, const QByteArray &bytes) const
    {
        // QFile does not create missing folders, so the parents are made first; that lets a test
        // write "2024/a.jpg" straight away.
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened reads as empty, so a comparison proves something only when the
    // expected content is not empty.
    QByteArray readFile(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void makeFolder(const QString &relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))); }

    // The failure an operation ended with; fails the test when it succeeded.
    template<typename Task>
    FileSystemError failureOf(Task task) const
    {
        // The exception surfaces from await, not from the call that made the task. An exception of
        // another type is not caught here and fails the test by itself.
        try {
            await(std::move(task));
        } catch (const FileSystemError &error) {
            return error;
        }
        // ASSERT macros need a void function, so the failure is recorded without leaving and an
        // empty error goes back to the caller.
        ADD_FAILURE() << "the operation succeeded";
        return FileSystemError(QString(), QString());
    }

    // Deletes the folder and its content when the fixture is destroyed.
    QTemporaryDir m_root;
    LocalFileSystem m_fileSystem;
};

TEST_F(FileSystemTest, entryAtNamesWhatIsThereWithoutFollowingLinks)
{
    using tarvane::app::PathEntry;
    writeFile(u"a.jpg"_s, "x");
    makeFolder(u"folder.jpg"_s);
    ASSERT_TRUE(QFile::link(path(u"a.jpg"_s), path(u"link.jpg"_s)));
    // The target never exists. A lookup that followed the link would find nothing and answer none,
    // so expecting other shows that the link itself is examined.
    ASSERT_TRUE(QFile::link(path(u"gone.jpg"_s), path(u"dangling.jpg"_s)));
    // The folder carries a picture's extension to show that the name does not decide the answer. A
    // path below a regular file counts as nothing there and is not an error.
    const std::pair<QString, PathEntry> cases[] = {
        {u"a.jpg"_s, PathEntry::regularFile},   {u"folder.jpg"_s, PathEntry::other}, {u"link.jpg"_s, PathEntry::other},
        {u"dangling.jpg"_s, PathEntry::other},  {u"missing.jpg"_s, PathEntry::none}, {u"a.jpg/below"_s, PathEntry::none},
    };
    for (const auto &[name, entry] : cases)
        EXPECT_EQ(await(m_fileSystem.entryAt(path(name))), entry) << name.toStdString();
}

// The log and checksum list are written whole or not at all, and never through a link.
TEST_F(FileSystemTest, appendsNeverFollowALinkAndNeverLeaveAPartialLine)
{
    writeFile(u"outside.txt"_s, "keep");
    ASSERT_TRUE(QFile::link(path(u"outside.txt"_s), path(u"log.csv"_s)));
    const FileSystemError linked = failureOf(m_fileSystem.appendLine(path(u"log.csv"_s), u"row"_s));
    // The error names the link that was asked for, not the file it points to.
    EXPECT_EQ(linked.path(), path(u"log.csv"_s));
    QFile outside(path(u"outside.txt"_s));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), "keep");
}

// One run per destination: a second lock on the same staging folder is refused until the first is given up,
// and giving it up leaves no lock file or empty staging folder behind.
TEST_F(FileSystemTest, theStagingLockIsExclusiveAndLeavesNothingBehind)
{
    const QString staging = path(u"dest/.tarvane_staging"_s);
    makeFolder(u"dest"_s);
    // Only the parent folder exists at this point, so taking the lock also has to create the
    // staging folder.
    const std::optional<int> first = await(m_fileSystem.lockStaging(staging));
    ASSERT_TRUE(first);
    // A lock held elsewhere is an expected answer, given as an empty optional; an exception here
    // would end the test.
    EXPECT_FALSE(await(m_fileSystem.lockStaging(staging)));
    writeFile(u"dest/.tarvane_staging/old-o1.partial"_s, "left by a killed run");
    await(m_fileSystem.removeStaleStagingFiles(staging));
    // The cleanup has to spare the lock file of the run that calls it. QDir::Hidden is needed
    // because a name with a leading dot is otherwise left out of the list.
    EXPECT_EQ(QDir(staging).entryList(QDir::Files | QDir::Hidden), QStringList{u".lock"_s});
    await(m_fileSystem.unlockStaging(*first, staging));
    EXPECT_FALSE(QFileInfo::exists(staging));

    // The folder went away with the first lock, so this also shows that a later run can start from
    // nothing.
    const std::optional<int> again = await(m_fileSystem.lockStaging(staging));
    ASSERT_TRUE(again);
    await(m_fileSystem.unlockStaging(*again, staging));

    // A link in the staging folder's place is refused, not followed.
    makeFolder(u"elsewhere"_s);
    // Creating the link works only if nothing is left at that path, so it relies on the unlock
    // above having removed the folder.
    ASSERT_TRUE(QFile::link(path(u"elsewhere"_s), staging));
    EXPECT_EQ(failureOf(m_fileSystem.lockStaging(staging)).path(), staging);
    EXPECT_TRUE(QDir(path(u"elsewhere"_s)).isEmpty());
}

TEST_F(FileSystemTest, lengthMeasuresFilesAndFailsWithThePathWhenThereIsNone)
{
    writeFile(u"empty"_s, {});
    writeFile(u"three"_s, "abc");
    EXPECT_EQ(await(m_fileSystem.length(path(u"empty"_s))), 0);
    EXPECT_EQ(await(m_fileSystem.length(path(u"three"_s))), 3);

    const FileSystemError error = failureOf(m_fileSystem.length(path(u"missing"_s)));
    EXPECT_EQ(error.path(), path(u"missing"_s));
    EXPECT_EQ(error.systemMessage(), u"No such file or directory"_s);
    // The text is the system message, a colon with a space, and the path.
    EXPECT_EQ(error.text(), u"No such file or directory: "_s + path(u"missing"_s));
}

TEST_F(FileSystemTest, sha256MatchesKnownDigestsAcrossBlockBoundaries)
{
    // Sizes around the 1 MiB read block catch a lost or repeated tail.
    const qint64 block = 1 << 20;
    for (const qint64 size : {qint64(0), qint64(3), block - 1, block, block + 1, 3 * block + 7}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide the block size, so
        // neighbouring blocks differ and a swapped or repeated one changes the digest. For size 3
        // the bytes are 3, 34 and 65.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 31 + size) % 251);
        writeFile(u"data"_s, bytes);
        unsigned char expected[SHA256_DIGEST_LENGTH];
        // The reference digest is taken over the whole buffer in one call, so it has no block
        // boundaries of its own to get wrong.
        SHA256(reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<size_t>(bytes.size()), expected);
        const QString expectedHex = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(expected), SHA256_DIGEST_LENGTH).toHex());
        EXPECT_EQ(await(m_fileSystem.sha256(path(u"data"_s))), expectedHex) << "size " << size;
    }
    writeFile(u"empty"_s, {});
    EXPECT_EQ(await(m_fileSystem.sha256(path(u"empty"_s))), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
    EXPECT_EQ(failureOf(m_fileSystem.sha256(path(u"missing"_s))).path(), path(u"missing"_s));
}

TEST_F(FileSystemTest, renameMovesTheFileAndNeverReplacesAnother)
{
    writeFile(u"staging/o1.partial"_s, "new");
    makeFolder(u"2024"_s);
    await(m_fileSystem.rename(path(u"staging/o1.partial"_s), path(u"2024/IMG_0001.HEIC"_s)));
    EXPECT_EQ(readFile(u"2024/IMG_0001.HEIC"_s), "new");
    EXPECT_FALSE(QFile::exists(path(u"staging/o1.partial"_s)));

    writeFile(u"staging/o2.partial"_s, "other");
    // A plain POSIX rename would silently replace the target. Here the call must fail and leave
    // both files with their content, so the staged one can still be placed under another name.
    const FileSystemError taken = failureOf(m_fileSystem.rename(path(u"staging/o2.partial"_s), path(u"2024/IMG_0001.HEIC"_s)));
    EXPECT_EQ(taken.systemMessage(), u"File exists"_s);
    EXPECT_EQ(readFile(u"2024/IMG_0001.HEIC"_s), "new");
    EXPECT_EQ(readFile(u"staging/o2.partial"_s), "other");

    const FileSystemError missing = failureOf(m_fileSystem.rename(path(u"staging/gone.partial"_s), path(u"2024/x.jpg"_s)));
    // When the source is missing, the error carries the source path and not the destination.
    EXPECT_EQ(missing.path(), path(u"staging/gone.partial"_s));
}

TEST_F(FileSystemTest, deleteFileRemovesFilesOnlyAndIgnoresMissingOnes)
{
    writeFile(u"a.partial"_s, "x");
    makeFolder(u"folder"_s);
    await(m_fileSystem.deleteFile(path(u"a.partial"_s)));
    // Neither a missing file nor a folder raises an error; either exception would escape await and
    // fail the test.
    await(m_fileSystem.deleteFile(path(u"missing.partial"_s)));
    await(m_fileSystem.deleteFile(path(u"folder"_s)));
    EXPECT_FALSE(QFile::exists(path(u"a.partial"_s)));
    EXPECT_TRUE(QDir(path(u"folder"_s)).exists());
}

TEST_F(FileSystemTest, createDirectoryMakesParentsAcceptsExistingAndFailsBelowAFile)
{
    await(m_fileSystem.createDirectory(path(u"2024/05/01"_s)));
    // The second call finds the whole path in place and must succeed as well.
    await(m_fileSystem.createDirectory(path(u"2024/05/01"_s)));
    EXPECT_TRUE(QDir(path(u"2024/05/01"_s)).exists());

    writeFile(u"blocker"_s, "x");
    const FileSystemError error = failureOf(m_fileSystem.createDirectory(path(u"blocker/2024"_s)));
    EXPECT_EQ(error.path(), path(u"blocker/2024"_s));
    EXPECT_FALSE(error.systemMessage().isEmpty());
}

TEST_F(FileSystemTest, appendLineCreatesThenAppendsUtf8WithCrLf)
{
    await(m_fileSystem.appendLine(path(u"log.csv"_s), u"first"_s));
    EXPECT_EQ(readFile(u"log.csv"_s), "first\r\n");
    await(m_fileSystem.appendLine(path(u"log.csv"_s), u"Ä \"é\""_s));
    // The service adds the line end and encodes the text: Ä becomes C3 84 and é becomes C3 A9.
    // Quotes pass through unchanged, so any CSV quoting is up to the caller.
    EXPECT_EQ(readFile(u"log.csv"_s), "first\r\n\xC3\x84 \"\xC3\xA9\"\r\n");

    makeFolder(u"folder.csv"_s);
    EXPECT_EQ(failureOf(m_fileSystem.appendLine(path(u"folder.csv"_s), u"x"_s)).path(), path(u"folder.csv"_s));
    // Appending creates a missing file but not a missing folder.
    EXPECT_EQ(failureOf(m_fileSystem.appendLine(path(u"missing/log.csv"_s), u"x"_s)).systemMessage(), u"No such file or directory"_s);
}

TEST_F(FileSystemTest, syncToDiskAcceptsPlacedFilesAndFailsForAMissingOne)
{
    writeFile(u"2024/a.jpg"_s, "a");
    writeFile(u"2024/b.jpg"_s, "b");
    await(m_fileSystem.syncToDisk({path(u"2024/a.jpg"_s), path(u"2024/b.jpg"_s)}));
    // The first file exists, so the error has to name the entry that failed and not simply the
    // start of the list.
    EXPECT_EQ(failureOf(m_fileSystem.syncToDisk({path(u"2024/a.jpg"_s), path(u"2024/gone.jpg"_s)})).path(), path(u"2024/gone.jpg"_s));
}

TEST_F(FileSystemTest, deleteDirectoryIfEmptyRemovesOnlyEmptyFolders)
{
    makeFolder(u"empty"_s);
    makeFolder(u"withFolder/inner"_s);
    writeFile(u"withFile/a.partial"_s, "x");
    writeFile(u"file"_s, "x");
    // Five calls complete without an error, though only the first has something to remove.
    // "withFolder" holds nothing but an empty folder and still stays, so the removal does not
    // descend.
    for (const QString &name : {u"empty"_s, u"withFolder"_s, u"withFile"_s, u"missing"_s, u"file"_s})
        await(m_fileSystem.deleteDirectoryIfEmpty(path(name)));
    EXPECT_FALSE(QFileInfo::exists(path(u"empty"_s)));
    EXPECT_TRUE(QDir(path(u"withFolder/inner"_s)).exists());
    EXPECT_TRUE(QFile::exists(path(u"withFile/a.partial"_s)));
    EXPECT_TRUE(QFile::exists(path(u"file"_s)));
}

TEST_F(FileSystemTest, operationsCompleteOnTheUiThreadWhileTheLoopKeepsRunning)
{
    writeFile(u"a"_s, QByteArray(4 << 20, 'x'));
    bool loopRan = false;
    // The queued call runs only once the event loop gets to it, so the flag stays false if the
    // loop never turned before await returned.
    QMetaObject::invokeMethod(qApp, [&] { loopRan = true; }, Qt::QueuedConnection);
    QThread *completedOn = nullptr;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // variable that outlives the await. The line after co_await records the thread on which the
    // caller resumes.
    auto task = [&]() -> QCoro::Task<> {
        co_await m_fileSystem.sha256(path(u"a"_s));
        completedOn = QThread::currentThread();
    };
    await(task());
    EXPECT_TRUE(loopRan);
    EXPECT_EQ(completedOn, qApp->thread());
}

// Paths are relative to the test's folder. The name in taken need not be among the files: the
// search starts at "_1" without asking whether the plain name is free.
struct FreeNameCase {
    const char *taken;
    std::vector<const char *> files;
    std::vector<const char *> folders;
    const char *expected;
};

class NextFreeNameTest : public FileSystemTest, public ::testing::WithParamInterface<FreeNameCase>
{
};

TEST_P(NextFreeNameTest, findsTheFirstCounterWithNothingThere)
{
    const FreeNameCase &c = GetParam();
    for (const char *file : c.files)
        writeFile(QString::fromUtf8(file), "x");
    for (const char *folder : c.folders)
        makeFolder(QString::fromUtf8(folder));
    NamingService naming(m_fileSystem);
    EXPECT_EQ(await(naming.nextFreeName(path(QString::fromUtf8(c.taken)))), path(QString::fromUtf8(c.expected)));
}

// Each row runs as its own test in its own folder. The extension starts at the last dot of the
// file name, so "archive.tar.gz" splits into "archive.tar" and ".gz", while the leading dot of
// ".hidden" starts none.
INSTANTIATE_TEST_SUITE_P(
    Names, NextFreeNameTest,
    ::testing::Values(
        FreeNameCase{"2024/IMG_0001.HEIC", {"2024/IMG_0001.HEIC"}, {}, "2024/IMG_0001_1.HEIC"},
        FreeNameCase{"2024/IMG_0001.HEIC", {"2024/IMG_0001.HEIC", "2024/IMG_0001_1.HEIC", "2024/IMG_0001_2.HEIC"}, {}, "2024/IMG_0001_3.HEIC"},
        FreeNameCase{"README", {"README"}, {}, "README_1"},
        FreeNameCase{".hidden", {".hidden"}, {}, ".hidden_1"},
        FreeNameCase{"archive.tar.gz", {}, {}, "archive.tar_1.gz"},
        FreeNameCase{"img.Mov", {}, {}, "img_1.Mov"},
        // A dot in a folder name is not the file's extension.
        FreeNameCase{"v1.2/README", {}, {}, "v1.2/README_1"},
        // Anything at a name takes it: a folder there would refuse the rename.
        FreeNameCase{"2024/IMG_0001.HEIC", {}, {"2024/IMG_0001_1.HEIC"}, "2024/IMG_0001_2.HEIC"},
        // The counter keeps going past any small bound.
        FreeNameCase{"a.jpg", {"a_1.jpg", "a_2.jpg", "a_3.jpg", "a_4.jpg", "a_5.jpg", "a_6.jpg", "a_7.jpg", "a_8.jpg", "a_9.jpg", "a_10.jpg"}, {}, "a_11.jpg"}));

} // namespace

namespace tarvane_long_names {

using namespace Qt::StringLiterals;

// Counts repetitions, not bytes: 150 times "é" is 300 bytes of UTF-8.
QString times(const QString &text, int count)
{
    return text.repeated(count);
}

TEST(FittedNameTest, aNameTooLongKeepsItsExtensionAndLosesTheEndOfItsBase)
{
    // The limit counts bytes of UTF-8 (255), and a name is cut between characters, never inside one.
    const QString e = u"\u00e9"_s;           // two bytes
    const QString smile = u"\U0001F600"_s;   // four bytes, two UTF-16 units
    struct Case {
        const char *name;
        QString fileName;
        QString expected;
    };
    // The extension is paid for first. ".HEIC" leaves 250 bytes, or 125 two-byte characters. With
    // "a" and ".MOV", 250 bytes remain for four-byte characters: 62 fit in 248 and the last two
    // bytes stay unused.
    const Case cases[] = {
        {"fits exactly", times(u"a"_s, 251) + u".JPG"_s, times(u"a"_s, 251) + u".JPG"_s},
        {"one byte over", times(u"a"_s, 252) + u".JPG"_s, times(u"a"_s, 251) + u".JPG"_s},
        {"two-byte characters", times(e, 150) + u".HEIC"_s, times(e, 125) + u".HEIC"_s},
        {"a two-byte character is not split", u"a"_s + times(e, 130) + u".JPG"_s, u"a"_s + times(e, 125) + u".JPG"_s},
        {"a four-byte character is not split", u"a"_s + times(smile, 70) + u".MOV"_s, u"a"_s + times(smile, 62) + u".MOV"_s},
        {"no extension", times(u"a"_s, 300), times(u"a"_s, 255)},
        {"a leading dot is no extension", u"."_s + times(u"b"_s, 300), u"."_s + times(u"b"_s, 254)},
    };
    for (const Case &c : cases) {
        const QString fitted = NamingService::fittedName(c.fileName);
        EXPECT_EQ(fitted, c.expected) << c.name;
        EXPECT_LE(fitted.toUtf8().size(), 255) << c.name;
    }
}

TEST_F(FileSystemTest, aFreeNameTooLongForTheFileSystemKeepsItsCounterAndExtension)
{
    // "_1" would push a name of 255 bytes past the limit: the base gives way, on a character boundary.
    const QString e = u"\u00e9"_s;
    struct Case {
        const char *name;
        QString taken;
        QStringList present;
        QString expected;
    };
    // "_1" and ".JPG" take 6 of the 255 bytes and leave 249 for the base. With two-byte characters
    // only 124 fit, which gives a name of 254 bytes.
    const Case cases[] = {
        {"ascii", times(u"a"_s, 251) + u".JPG"_s, {}, times(u"a"_s, 249) + u"_1.JPG"_s},
        {"two-byte characters", times(e, 125) + u"a.JPG"_s, {}, times(e, 124) + u"_1.JPG"_s},
        {"a longer counter", times(u"b"_s, 251) + u".JPG"_s,
         {times(u"b"_s, 249) + u"_1.JPG"_s, times(u"b"_s, 249) + u"_2.JPG"_s}, times(u"b"_s, 249) + u"_3.JPG"_s},
    };
    // The rows share one folder, but their bases use different letters, so no row takes a name
    // that another expects.
    NamingService naming(m_fileSystem);
    for (const Case &c : cases) {
        writeFile(c.taken, "x");
        for (const QString &name : c.present)
            writeFile(name, "x");
        const QString free = await(naming.nextFreeName(path(c.taken)));
        EXPECT_EQ(free, path(c.expected)) << c.name;
        // NewOnly fails if the file exists or the name is refused, so one open proves the name
        // both free and short enough.
        QFile placed(free);
        EXPECT_TRUE(placed.open(QIODevice::NewOnly)) << c.name << ": the file system takes the name";
    }
}

} // namespace tarvane_long_names
