/*
 * Judges from the texts of the mount table and fstab whether the drive a path belongs to is
 * connected. The first tests give the parsing and the decision fixed tables, so they do not depend
 * on the machine's own mounts. The last one gives a DriveCheck small table files and exchanges
 * them between calls, because the check remembers which destinations it has seen on a drive.
 */
#include "app/services/drive_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;

namespace {

// The mount point is the fifth field of a line. A space in it is written as the octal escape \040,
// which has to be decoded before paths can be compared.
const QByteArray kMountInfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "40 22 8:17 / /media/anna/My\\040Drive rw,nosuid shared:20 - exfat /dev/sdb1 rw\n"
                              "41 22 8:33 / /mnt/backup rw shared:21 - ext4 /dev/sdc1 rw\n"
                              "42 22 8:49 / /media/usb0 rw shared:22 - vfat /dev/sdd1 rw\n";

// The root and swap lines are there to be left out. The last line has noauto and is not in the
// mount table, yet its mount point still counts as one that expects a drive.
const QByteArray kFstab = "# <file system> <mount point> <type> <options> <dump> <pass>\n"
                          "UUID=aa / ext4 errors=remount-ro 0 1\n"
                          "UUID=bb none swap sw 0 0\n"
                          "UUID=cc /mnt/backup ext4 defaults 0 2\n"
                          "LABEL=Photos /mnt/photos\\040disk ext4 noauto,nofail 0 2\n";

} // namespace

TEST(DriveCheckTest, theTablesAreReadWithTheirEscapes)
{
    EXPECT_EQ(mountedPoints(kMountInfo), QStringList({u"/"_s, u"/media/anna/My Drive"_s, u"/mnt/backup"_s, u"/media/usb0"_s}));
    EXPECT_EQ(fstabPoints(kFstab), QStringList({u"/mnt/backup"_s, u"/mnt/photos disk"_s})) << "not /, not swap";
    // "/" contains this path as well; the deepest mount point that contains it is the one that
    // counts.
    EXPECT_EQ(mountPointOf(u"/media/anna/My Drive/Photos/2024"_s, mountedPoints(kMountInfo)), u"/media/anna/My Drive"_s);
    EXPECT_EQ(mountPointOf(u"/media/anna/My Drivers"_s, mountedPoints(kMountInfo)), u"/"_s) << "a name that only begins alike";
}

TEST(DriveCheckTest, aPathNeedsTheDriveItsMountPointIsFor)
{
    const QStringList mounted = mountedPoints(kMountInfo);
    const QStringList expected = fstabPoints(kFstab);
    // The field missing holds the mount point whose drive is absent, or nothing when the path can
    // be used.
    struct Case {
        const char *what;
        QString path;
        std::optional<QString> missing;
    };
    // A mounted point is accepted before the place of a drive is guessed from the path: by the
    // pattern of /media/anna/Photos alone, /media/usb0/Photos would be taken for a missing drive.
    // The untidy path is tidied first and becomes /media/anna/Photos/x, which needs
    // /media/anna/Photos.
    const Case cases[] = {
        {"a removable drive that is mounted", u"/media/anna/My Drive/Photos"_s, std::nullopt},
        {"a removable drive that is not", u"/media/anna/Photos/Imports"_s, u"/media/anna/Photos"_s},
        {"the drive's own folder", u"/media/anna/Photos"_s, u"/media/anna/Photos"_s},
        {"a drive mounted right in /media", u"/media/usb0/Photos/2024"_s, std::nullopt},
        {"the other desktop's place for drives", u"/run/media/anna/USB/x"_s, u"/run/media/anna/USB"_s},
        {"the user's folder of drives itself needs none", u"/media/anna"_s, std::nullopt},
        {"an fstab drive that is mounted", u"/mnt/backup/phone"_s, std::nullopt},
        {"an fstab drive that is not", u"/mnt/photos disk/2024"_s, u"/mnt/photos disk"_s},
        {"a folder on the system disk", u"/home/anna/Pictures"_s, std::nullopt},
        {"a path written untidily", u"/media/anna/Photos/../Photos//x/"_s, u"/media/anna/Photos"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(missingDrive(c.path, mounted, expected), c.missing);
    }
}

// A destination seen on a drive mounted anywhere (not a place the tables name) needs that drive from then on: its
// empty mount point left behind must not take the photos.
TEST(DriveCheckTest, aDestinationOnceSeenOnADriveNeedsItFromThenOn)
{
    QTemporaryDir temp;
    const QString drive = temp.filePath(u"usb"_s);
    const QString destination = drive + u"/Photos"_s;
    // The folder exists throughout the test, so it is the mount table alone that tells a connected
    // drive from the empty folder left behind.
    ASSERT_TRUE(QDir().mkpath(destination));
    // Returns the full path for use as a source; the file is closed, and its bytes flushed, when
    // the lambda returns.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(temp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString rootOnly = write(u"root"_s, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    const QString withDrive = write(u"drive"_s, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n30 22 8:17 / " + QFile::encodeName(drive) + " rw - vfat /dev/sdb1 rw\n");
    // This file is never created: without an fstab no further mount points are expected, and the
    // check goes on with the mount table.
    const QString noFstab = temp.filePath(u"no fstab"_s);

    // The first question is also what makes the check learn that this destination lies on a drive,
    // so it must be asked before the sources change.
    DriveCheck check({.mountInfo = withDrive, .fstab = noFstab});
    EXPECT_EQ(check.problem(destination), std::nullopt);
    // The same object gets the new table, since a fresh one would not have been shown the drive.
    // Now the path falls under "/" alone, which was enough for other folders but not for this one.
    check.setSources({.mountInfo = rootOnly, .fstab = noFstab});
    EXPECT_EQ(check.problem(destination), u"The drive for %1 is not connected."_s.arg(destination));
    EXPECT_EQ(check.problem(temp.filePath(u"elsewhere"_s)), std::nullopt) << "another folder never seen on a drive";
    // Even a destination known to need its drive is let through when the mount table cannot be
    // read, as nothing then shows that the drive is gone.
    check.setSources({.mountInfo = temp.filePath(u"unreadable"_s), .fstab = noFstab});
    EXPECT_EQ(check.problem(destination), std::nullopt) << "no table to judge by refuses nothing";
}
