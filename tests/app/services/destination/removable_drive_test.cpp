// The destination on the drives people carry photos on, mounted as many Linux desktops mount them: exFAT through
// exfat-fuse (no hard links, no RENAME_NOREPLACE, names that ignore case, FAT's times) and NTFS through ntfs-3g.
#include "app/services/destination/destination.h"
#include "app/services/free_name.h"
#include "app/services/presence_check.h"

#include "support/async_test.h"
#include "support/fuse_drive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tarvane::app::Destination;
using tarvane::app::FileTarget;
using tarvane::app::PlaceMethod;
using tarvane::app::Placement;
using tarvane::app::PlacementRequest;
using tarvane::test::FuseDrive;
using tarvane::test::await;

namespace {

// One drive format and what the destination must find out about it. The format picks the image to
// mount; the other fields are expected values compared with the opened destination's traits, and
// fatTimes is also passed to the match after the remount.
struct DriveCase {
    FuseDrive::Format format;
    PlaceMethod placeMethod;
    bool caseSensitive;
    bool restrictedNames;
    bool fatTimes;
};

// Runs the same body once for each DriveCase, so a rule that differs between drives is written as
// a condition on the parameter and not as a second test.
class RemovableDriveTest : public ::testing::TestWithParam<DriveCase>
{
protected:
    // A file that cannot be opened reads as empty bytes, so a missing file fails a comparison with
    // the expected text without a check of its own.
    QByteArray readFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Stages the bytes as a finished copy would be and asks the destination to place them. Digest
    // and length are computed from the same bytes, so the request always describes the staged file
    // correctly and the outcome depends on the target name and what is already there.
    Placement place(Destination &destination, const QByteArray &bytes, const FileTarget &target, const QDateTime &date) const
    {
        const QString staging = destination.newStagingName(u"o1"_s);
        QFile file(destination.stagingPath(staging));
        // NewOnly refuses a file that exists. Each call asks for a name with the same "o1", so a
        // staging name still in use from an earlier placement would show here.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << file.errorString().toStdString();
        file.write(bytes);
        // Closing flushes what QFile still buffers; the staged file must have its full length
        // before it is placed.
        file.close();
        return await(destination.place(PlacementRequest{.stagingName = staging,
                                                        .expectedDigest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
                                                        .length = bytes.size(),
                                                        .modified = date,
                                                        .target = target}));
    }

    // A fixture member, so it outlives the FuseDrive that the test body creates inside it.
    QTemporaryDir m_root;
};

TEST_P(RemovableDriveTest, placesEveryFileWithoutReplacingAndKnowsItAgainAfterARemount)
{
    const DriveCase &c = GetParam();
    FuseDrive drive(c.format, m_root.filePath(u"drive.img"_s), m_root.filePath(u"mnt"_s));
    if (!drive.available())
        GTEST_SKIP() << drive.why().toStdString();
    ASSERT_TRUE(drive.mounted()) << drive.failure().toStdString();
    const QString dest = m_root.filePath(u"mnt/Photos"_s);
    const QDateTime taken(QDate(2023, 3, 7), QTime(9, 30, 15), Qt::UTC);
    const QDateTime longAgo(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    {
        std::unique_ptr<Destination> destination = await(Destination::open(dest, u"0000abcd"_s, QThreadPool::globalInstance()));
        ASSERT_TRUE(destination);
        EXPECT_EQ(destination->traits().placeMethod, c.placeMethod);
        EXPECT_EQ(destination->traits().caseSensitive, c.caseSensitive);
        EXPECT_EQ(destination->traits().restrictedNames, c.restrictedNames);
        EXPECT_EQ(destination->traits().fatTimes, c.fatTimes);

        EXPECT_EQ(place(*destination, "upper", {{u"2023"_s}, u"IMG_0001.JPG"_s}, taken).name, u"IMG_0001.JPG"_s);
        // Past the second for which FUSE keeps what it looked up: the folders are still known for the run's own.
        QTest::qWait(1500);
        // Names that differ only in case are one name where the drive ignores case: neither overwrites the other.
        const Placement lower = place(*destination, "lower", {{u"2023"_s}, u"img_0001.jpg"_s}, taken);
        EXPECT_EQ(lower.outcome, Placement::Outcome::placed);
        EXPECT_EQ(lower.name, c.caseSensitive ? u"img_0001.jpg"_s : u"img_0001_1.jpg"_s);
        EXPECT_EQ(place(*destination, "upper", {{u"2023"_s}, u"IMG_0001.JPG"_s}, taken).outcome, Placement::Outcome::alreadyPresent);
        EXPECT_EQ(readFile(dest + u"/2023/IMG_0001.JPG"_s), "upper");

        // A name the drive refuses, or Windows would (ntfs-3g takes "?" but Windows cannot open the file), is placed
        // under one both take.
        const std::optional<QString> odd = tarvane::app::placedFileName(u"why?.jpg"_s, false, destination->traits().restrictedNames);
        ASSERT_TRUE(odd);
        EXPECT_EQ(*odd, u"why_.jpg"_s);
        EXPECT_EQ(place(*destination, "odd", {{u"2023"_s}, *odd}, taken).outcome, Placement::Outcome::placed);
        EXPECT_EQ(place(*destination, "old", {{u"1970"_s}, u"old.jpg"_s}, longAgo).outcome, Placement::Outcome::placed);
        await(destination->close());
    }
    EXPECT_FALSE(QFileInfo::exists(dest + u"/.tarvane_staging"_s));

    // What the drive kept decides whether a rerun knows the files without reading them.
    ASSERT_TRUE(drive.remount()) << drive.failure().toStdString();
    const tarvane::app::UniqueFd folder = tarvane::app::openExistingFolder(dest);
    const auto chains = tarvane::app::readNameChains(folder.get(), dest, {{{u"2023"_s}, u"IMG_0001.JPG"_s}, {{u"1970"_s}, u"old.jpg"_s}});
    EXPECT_TRUE(tarvane::app::quickMatch(chains[0], 5, taken, c.fatTimes));
    EXPECT_TRUE(tarvane::app::quickMatch(chains[1], 3, longAgo, c.fatTimes));
    EXPECT_EQ(readFile(dest + u"/2023/IMG_0001.JPG"_s), "upper");
    EXPECT_EQ(readFile(dest + (c.caseSensitive ? u"/2023/img_0001.jpg"_s : u"/2023/img_0001_1.jpg"_s)), "lower");

    // The home screen's count opens no run there and writes nothing, yet finds every file as a run would: under
    // the name the drive made it take, at the time the drive kept.
    const auto itemOf = [](const QString &name, std::int64_t size, const QDateTime &date) {
        return tarvane::app::MediaItem({.objectId = name, .name = name, .parentPath = u"/DCIM"_s, .size = size, .date = date});
    };
    const std::vector<tarvane::app::MediaUnit> units{tarvane::app::MediaUnit(itemOf(u"IMG_0001.JPG"_s, 5, taken)),
                                                     tarvane::app::MediaUnit(itemOf(u"why?.jpg"_s, 3, taken)),
                                                     tarvane::app::MediaUnit(itemOf(u"old.jpg"_s, 3, longAgo))};
    const tarvane::app::NewFilesLook look = await(tarvane::app::countNewFiles(
        QThreadPool::globalInstance(), units, dest, tarvane::app::FolderLayout::year, QDate(2024, 5, 1)));
    EXPECT_EQ(look.newFiles, 0);
    EXPECT_EQ(look.alreadyThere, 3);
    EXPECT_FALSE(QFileInfo::exists(dest + u"/.tarvane_staging"_s));
}

INSTANTIATE_TEST_SUITE_P(Drives, RemovableDriveTest,
                         ::testing::Values(DriveCase{FuseDrive::Format::exfat, PlaceMethod::reservation, false, true, true},
                                           DriveCase{FuseDrive::Format::ntfs, PlaceMethod::hardLink, true, true, false}),
                         [](const ::testing::TestParamInfo<DriveCase> &info) { return std::string(FuseDrive::name(info.param.format)); });

} // namespace
