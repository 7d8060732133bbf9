// Two folders are on one drive when the nearest existing folder of each is on one file system; folders not made yet
// are where their parents are.
#include "app/services/destination/same_drive.h"

#include "support/fuse_drive.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tarvane::app::onSameDrive;
using tarvane::test::FuseDrive;

namespace {

TEST(SameDriveTest, theNearestExistingFoldersDecide)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(u"Pictures/2024"_s));
    ASSERT_TRUE(QDir(root.path()).mkpath(u"Backup"_s));
    FuseDrive drive(FuseDrive::Format::exfat, root.filePath(u"drive.img"_s), root.filePath(u"mnt"_s));
    const bool otherDrive = drive.available() && drive.mounted();
    if (otherDrive) {
        ASSERT_TRUE(QDir(root.filePath(u"mnt"_s)).mkpath(u"Backup"_s));
    }
    const struct {
        const char *name;
        QString first; // relative to the root
        QString second;
        bool same;
        bool needsOtherDrive;
    } cases[] = {
        {"two folders side by side", u"Pictures"_s, u"Backup"_s, true, false},
        {"one inside the other", u"Pictures/2024"_s, u"Pictures"_s, true, false},
        {"not made yet: its parent decides", u"Pictures/New/Deeper"_s, u"Backup/Later"_s, true, false},
        {"a folder on another drive", u"Pictures"_s, u"mnt/Backup"_s, false, true},
        {"not made yet on another drive", u"Pictures/New"_s, u"mnt/Backup/Later"_s, false, true},
        {"the drive's own top", u"mnt"_s, u"mnt/Backup"_s, true, true},
    };
    for (const auto &c : cases) {
        if (c.needsOtherDrive && !otherDrive)
            continue;
        EXPECT_EQ(onSameDrive(root.filePath(c.first), root.filePath(c.second)), c.same) << c.name;
        EXPECT_EQ(onSameDrive(root.filePath(c.second), root.filePath(c.first)), c.same) << c.name << " (turned round)";
    }
    // No folder at all is on no drive.
    EXPECT_FALSE(onSameDrive(QString(), root.filePath(u"Backup"_s)));
    if (!otherDrive)
        GTEST_SKIP() << "the cases on another drive need a FUSE drive: " << drive.why().toStdString();
}

} // namespace
