// The quick check over a real destination, as a run (and later the home screen) asks it: for every item of the
// units, in handling order, whether its name or a free name after it holds a file of its size and date.
#include "app/services/presence_check.h"

#include "tests/support/async_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
    writeFile(destination + u"/2023/IMG_0001.MOV"_s, "other", kTaken);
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
    const LocalFileSystem fileSystem;
    const auto found = await(findUnitsAlreadyPresent(fileSystem, units, destination, FolderLayout::year, QDate(2024, 5, 1)));

    EXPECT_EQ(found, (std::vector<std::vector<bool>>{{true, true}, {false}, {false}, {false}, {false}, {false}, {true}}));
}

} // namespace
