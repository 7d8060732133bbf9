// The quick check over a real destination, as a run (and later the home screen) asks it: for every item of the
// units, in handling order, whether its name or a free name after it holds a file of its size and date.
#include "app/services/presence_check.h"

#include "tests/support/async_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using tarvane::test::await;

namespace {

const QDateTime kTaken(QDate(2023, 3, 7), QTime(9, 30, 15));

MediaItem item(const QString &name, std::int64_t size, std::optional<QDateTime> date = kTaken)
{
    return MediaItem({.objectId = name, .name = name, .parentPath = u"/DCIM"_s, .size = size, .date = std::move(date)});
}

void writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.flush()); // before the time is set: a later write would move it
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

TEST(PresenceCheckTest, eachItemIsLookedForInItsUnitsFolderByNameSizeAndDate)
{
    QTemporaryDir root;
    const QString destination = root.filePath(u"Photos"_s);
    writeFile(destination + u"/2023/IMG_0001.HEIC"_s, "heic", kTaken);
    writeFile(destination + u"/2023/IMG_0001.MOV"_s, "others", kTaken);
    writeFile(destination + u"/2023/IMG_0001_1.MOV"_s, "movie", kTaken.addMSecs(500));
    writeFile(destination + u"/2023/empty.JPG"_s, "", kTaken);
    writeFile(destination + u"/2024/undated.JPG"_s, "jpg", kTaken);
    writeFile(destination + u"/2024/IMG_0004.JPG"_s, "jpeg", kTaken);
    // A name too long for the file system was placed shortened.
    const QString longName = QString(300, u'é') + u".HEIC"_s;
    writeFile(destination + u"/2023/"_s + QString(125, u'é') + u".HEIC"_s, "long", kTaken);

    const std::vector<MediaUnit> units{
        // A live photo: the movie is found under the free name an earlier run gave it.
        MediaUnit(item(u"IMG_0001.HEIC"_s, 4), item(u"IMG_0001.MOV"_s, 5)),
        MediaUnit(item(u"IMG_0002.JPG"_s, 4)),
        // A size of 0 says nothing about the file.
        MediaUnit(item(u"empty.JPG"_s, 0)),
        // No date: nothing to compare, and the unit's folder is the one for `undated`.
        MediaUnit(item(u"undated.JPG"_s, 3, std::nullopt)),
        // Its own date decides: this one was taken in 2023, so 2024's file is another.
        MediaUnit(item(u"IMG_0004.JPG"_s, 4)),
        MediaUnit(item(u"DCIM/.."_s, 4)),
        MediaUnit(item(longName, 4)),
    };
    const UniqueFd folder = openExistingFolder(destination);
    ChainReader read = [&](std::vector<FileTarget> targets) -> QCoro::Task<std::vector<NameChain>> {
        co_return readNameChains(folder.get(), destination, targets);
    };
    const auto found = await(findUnitsAlreadyPresent(read, units, FolderLayout::year, QDate(2024, 5, 1), {}));

    const QStringList in2023{u"2023"_s};
    EXPECT_EQ(found, (Presence{{HeldFile{u"IMG_0001.HEIC"_s, in2023}, HeldFile{u"IMG_0001_1.MOV"_s, in2023}},
                               {std::nullopt}, {std::nullopt}, {std::nullopt}, {std::nullopt}, {std::nullopt},
                               {HeldFile{QString(125, u'é') + u".HEIC"_s, in2023}}}));
    // The home screen's count: the same check, except that a file without a date is no news when a file of its
    // size is at its name (a run still reads it).
    QThreadPool *pool = QThreadPool::globalInstance();
    const NewFilesLook counted = await(countNewFiles(pool, units, destination, FolderLayout::year, QDate(2024, 5, 1)));
    EXPECT_EQ(counted.newFiles, 4);
    EXPECT_EQ(counted.alreadyThere, 4);
    const NewFilesLook noFolder = await(countNewFiles(pool, units, root.filePath(u"none yet"_s), FolderLayout::year, QDate(2024, 5, 1)));
    EXPECT_EQ(noFolder.newFiles, 8);
    EXPECT_EQ(noFolder.alreadyThere, 0);
    // Asked with the folder's room, it says whether what is new fits: 12 bytes, 13 with 1 % to spare.
    const auto roomFor = [&](qint64 bytes) {
        const RunShape shape{.space = DiskSpace{.bytesFree = bytes, .blockSize = 1, .filesFree = std::nullopt}};
        return await(countNewFiles(pool, units, destination, FolderLayout::year, QDate(2024, 5, 1), shape)).spaceProblem;
    };
    EXPECT_EQ(roomFor(1000), std::nullopt);
    EXPECT_TRUE(roomFor(12).value_or(QString()).startsWith(u"Not enough space in %1: "_s.arg(destination))) << roomFor(12).value_or(u"none"_s).toStdString();
}

// A file an earlier run filed by the date it was taken is not in the folder of the phone's date: the checksum lists
// in the destination name where to look, and the file found there still has to be of the phone's size and date.
TEST(PresenceCheckTest, filesAreFoundWhereTheChecksumListsSayEarlierRunsPlacedThem)
{
    QTemporaryDir root;
    const QString destination = root.filePath(u"Photos"_s);
    writeFile(destination + u"/2021/IMG_0001.HEIC"_s, "heic", kTaken);      // listed: found there
    writeFile(destination + u"/2021/IMG_0002.HEIC"_s, "heic", kTaken);      // listed, but of another date now
    writeFile(destination + u"/2019/IMG_0003.HEIC"_s, "heic", kTaken);      // not listed: not looked for there
    writeFile(destination + u"/2020/IMG 0004 x.HEIC"_s, "heic", kTaken);    // listed with an escaped line
    writeFile(destination + u"/2023/IMG_0005.HEIC"_s, "heic", kTaken);      // in its phone-date folder, as ever
    writeFile(destination + u"/2022/IMG_0006.HEIC"_s, "heic", kTaken.addDays(1));
    // Placed under free names, their own names taken by other files: the lists name the free names.
    writeFile(destination + u"/2021/IMG_0007.HEIC"_s, "other", kTaken);
    writeFile(destination + u"/2021/IMG_0007_1.HEIC"_s, "heic", kTaken);
    const QString longName = QString(300, u'é') + u".HEIC"_s;
    writeFile(destination + u"/2021/"_s + QString(125, u'é') + u".HEIC"_s, "other", kTaken);
    const QString longFreeName = QString(124, u'é') + u"_1.HEIC"_s;
    writeFile(destination + u"/2021/"_s + longFreeName, "heic", kTaken);
    const QByteArray digest(64, 'a');
    QFile list(destination + u"/transfer-log-20240101-000000.sha256"_s);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(digest + "  2021/IMG_0001.HEIC\n" + "junk line without a digest\n" + digest + "  ../2019/IMG_0003.HEIC\n"
               + digest + "  /2019/IMG_0003.HEIC\n" + QByteArray(64, 'Z') + "  2019/IMG_0003.HEIC\n" + "\\" + digest
               + "  2020/IMG 0004 x.HEIC\n" + digest + "  2021/IMG_0002.HEIC\n" + QByteArray(20000, 'x') + "\n" + digest
               + "  2022/IMG_0006.HEIC\n" + digest + "  2021/IMG_0007_1.HEIC\n" + digest + "  2021/" + longFreeName.toUtf8());
    list.close();
    // A list of another name is none of ours.
    QFile other(destination + u"/notes.sha256"_s);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(digest + "  2019/IMG_0003.HEIC\n");
    other.close();

    struct Case {
        const char *why;
        QString name;
        QDateTime date;
        std::optional<QStringList> folder;
        QString heldAs{}; // the name it is found at, when not its own
    };
    const Case cases[] = {
        {"listed in its capture folder", u"IMG_0001.HEIC"_s, kTaken, QStringList{u"2021"_s}},
        {"listed, but its date is not the phone's", u"IMG_0002.HEIC"_s, kTaken.addSecs(60), std::nullopt},
        {"only junk and paths outside name its folder", u"IMG_0003.HEIC"_s, kTaken, std::nullopt},
        {"an escaped line", u"IMG 0004 x.HEIC"_s, kTaken, QStringList{u"2020"_s}},
        {"in the phone's date's folder", u"IMG_0005.HEIC"_s, kTaken, QStringList{u"2023"_s}},
        {"after an endless line", u"IMG_0006.HEIC"_s, kTaken.addDays(1), QStringList{u"2022"_s}},
        {"listed under a free name", u"IMG_0007.HEIC"_s, kTaken, QStringList{u"2021"_s}, u"IMG_0007_1.HEIC"_s},
        {"the last line, without a line break: a long name's free name, its base cut", longName, kTaken,
         QStringList{u"2021"_s}, longFreeName},
    };
    std::vector<MediaUnit> units;
    for (const Case &c : cases)
        units.emplace_back(item(c.name, 4, c.date));
    const UniqueFd folder = openExistingFolder(destination);
    const PlacedIndex placed = readPlacedIndex(folder.get());
    ChainReader read = [&](std::vector<FileTarget> targets) -> QCoro::Task<std::vector<NameChain>> {
        co_return readNameChains(folder.get(), destination, targets);
    };
    IndexReader readIndex = [placed]() -> QCoro::Task<PlacedIndex> { co_return PlacedIndex(placed); };
    const Presence found = await(findUnitsAlreadyPresent(read, units, FolderLayout::year, QDate(2024, 5, 1), {}, readIndex));
    ASSERT_EQ(found.size(), std::size(cases));
    for (std::size_t u = 0; u < found.size(); ++u) {
        const std::optional<HeldFile> &held = found[u].front();
        EXPECT_EQ(held ? std::optional(held->folder) : std::nullopt, cases[u].folder) << cases[u].why;
        if (held) {
            EXPECT_EQ(held->name, cases[u].heldAs.isEmpty() ? cases[u].name : cases[u].heldAs) << cases[u].why;
        }
    }
    // The home screen's count reads the lists as well.
    const NewFilesLook counted = await(countNewFiles(QThreadPool::globalInstance(), units, destination, FolderLayout::year, QDate(2024, 5, 1)));
    EXPECT_EQ(counted.alreadyThere, 6);
    EXPECT_EQ(counted.newFiles, 2);
}

// Where the file system keeps FAT's times (2 seconds, 1980 to 2107) a date is matched as closely as it was kept; a
// date outside that range matches a time at that end of it, so a rerun still knows such a file.
TEST(PresenceCheckTest, fatTimesMatchAsCloselyAsTheyAreKept)
{
    const auto chainWith = [](qint64 modifiedSecs) {
        return NameChain{.taken = {{.name = u"a.jpg"_s, .entry = PathEntry::regularFile, .size = 4, .modifiedSecs = modifiedSecs}},
                         .freeName = u"a_1.jpg"_s, .failure = std::nullopt};
    };
    const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    struct Case {
        const char *name;
        QDateTime date;
        QDateTime modified;
        bool plain;
        bool fat;
    };
    const Case cases[] = {
        {"the same second", utc(2023, 3, 7, 9, 30, 15), utc(2023, 3, 7, 9, 30, 15), true, true},
        {"rounded down to 2 s", utc(2023, 3, 7, 9, 30, 15), utc(2023, 3, 7, 9, 30, 14), false, true},
        {"3 s apart", utc(2023, 3, 7, 9, 30, 15), utc(2023, 3, 7, 9, 30, 12), false, false},
        {"1970 kept as 1980", utc(1970, 1, 1), utc(1980, 1, 1), false, true},
        {"1970 kept as 1970", utc(1970, 1, 1), utc(1970, 1, 1), true, true},
        {"2200 kept as 2107", utc(2200, 1, 1), utc(2107, 12, 31, 23, 59, 58), false, true},
        {"an early date is not a late one", utc(1970, 1, 1), utc(2107, 12, 31), false, false},
    };
    for (const Case &c : cases) {
        const NameChain chain = chainWith(c.modified.toSecsSinceEpoch());
        EXPECT_EQ(quickMatch(chain, 4, c.date, false).has_value(), c.plain) << c.name;
        EXPECT_EQ(quickMatch(chain, 4, c.date, true).has_value(), c.fat) << c.name;
    }
    EXPECT_FALSE(quickMatch(chainWith(utc(2023, 3, 7).toSecsSinceEpoch()), 5, utc(2023, 3, 7), true)) << "another size";
}

// A run keeps what its folders hold to its end: a hundred thousand units with nothing there must not keep a list
// each, yet every file must be answered as before.
TEST(PresenceCheckTest, aCompactedPresenceAnswersTheSameAndKeepsNoListForUnitsWithNothingThere)
{
    const HeldFile held{u"IMG_0001.HEIC"_s, {u"2023"_s}};
    struct Case {
        const char *name;
        Presence present;
        std::vector<bool> unitKeepsList; // empty: no list at all
    };
    const Case cases[] = {
        {"nothing there", {{std::nullopt, std::nullopt}, {std::nullopt}}, {}},
        {"one file of one unit", {{std::nullopt, held}, {std::nullopt}, {}}, {true, false, false}},
        {"every file", {{held}, {held, held}}, {true, true}},
        {"no units", {}, {}},
    };
    for (const Case &c : cases) {
        const Presence compact = compacted(c.present);
        for (std::size_t u = 0; u < c.present.size() + 1; ++u) {
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(heldIn(compact, u, i), heldIn(c.present, u, i)) << c.name << " unit " << u << " item " << i;
        }
        ASSERT_EQ(compact.size(), c.unitKeepsList.size()) << c.name;
        for (std::size_t u = 0; u < compact.size(); ++u) {
            EXPECT_EQ(!compact[u].empty(), c.unitKeepsList[u]) << c.name << " unit " << u;
            if (!compact[u].empty()) {
                EXPECT_EQ(compact[u], c.present[u]) << c.name << " unit " << u;
            }
        }
    }
}

} // namespace
