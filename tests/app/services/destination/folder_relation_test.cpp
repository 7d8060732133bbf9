// Two paths are one folder, or one holds the other, as the file system sees them: through links, bind mounts and,
// on drives that ignore case, other spellings; a backup that is the destination in disguise is always refused.
#include "app/services/destination/folder_relation.h"
#include "app/services/destination_check.h"

#include "support/fuse_drive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tarvane::app::FolderRelation;
using tarvane::app::relationOf;
using tarvane::test::FuseDrive;

namespace {

// Each path is joined to the root with a slash and otherwise reaches relationOf as written, so "."
// means the root itself. Which path comes first matters: firstInsideSecond and secondInsideFirst
// are opposite answers.
struct RelationCase {
    const char *name;
    QString first;  // relative to the test's root
    QString second;
    FolderRelation expected;
};

// Runs one table with one probe argument, so a caller can pass the same table with a name and with
// std::nullopt and demand equal answers. The name has to begin with ".probe", or the check for
// leftovers would not see it.
void expectRelations(const QString &root, const std::vector<RelationCase> &cases, const std::optional<QString> &probe)
{
    for (const RelationCase &c : cases) {
        EXPECT_EQ(relationOf(root + u'/' + c.first, root + u'/' + c.second, probe), c.expected) << c.name;
        // Nothing of the probe stays behind.
        EXPECT_TRUE(QDir(root).entryList({u".probe*"_s}, QDir::AllEntries | QDir::Hidden).isEmpty()) << c.name;
    }
}

TEST(FolderRelationTest, followsLinksAndKeepsCaseWhereTheFileSystemDoes)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(u"photos/2024"_s));
    // Shares its first six letters with "photos", so comparing the paths as plain text would call
    // it related; only whole folder names may count.
    ASSERT_TRUE(QDir(root.path()).mkpath(u"photos2"_s));
    // This needs a temporary folder that keeps case. On one that ignores it, mkpath would still
    // succeed on the existing "photos", and the row expecting two unrelated folders would fail.
    ASSERT_TRUE(QDir(root.path()).mkpath(u"Photos"_s));
    ASSERT_TRUE(QFile::link(root.filePath(u"photos"_s), root.filePath(u"link"_s)));
    // Nothing in the text of "deep" mentions "photos", so only following the link can show that it
    // lies inside.
    ASSERT_TRUE(QFile::link(root.filePath(u"photos/2024"_s), root.filePath(u"deep"_s)));
    // For a path not made yet, the existing part decides: "photos/new/sub" exists only as far as
    // "photos", which is also where "link" leads, so it counts as inside. In the last row not even
    // "a" exists.
    const std::vector<RelationCase> cases = {
        {"the same text", u"photos"_s, u"photos"_s, FolderRelation::same},
        {"a trailing slash and a dot", u"photos/"_s, u"./photos/."_s, FolderRelation::same},
        {"a link to it", u"link"_s, u"photos"_s, FolderRelation::same},
        {"inside, through a link", u"deep"_s, u"photos"_s, FolderRelation::firstInsideSecond},
        {"a folder not made yet inside it", u"photos/new/sub"_s, u"link"_s, FolderRelation::firstInsideSecond},
        {"holding it", u"."_s, u"link/2024"_s, FolderRelation::secondInsideFirst},
        {"a name that begins alike", u"photos2"_s, u"photos"_s, FolderRelation::unrelated},
        {"another case, where case counts", u"Photos"_s, u"photos"_s, FolderRelation::unrelated},
        {"neither made yet", u"a/b"_s, u"a/c"_s, FolderRelation::unrelated},
    };
    expectRelations(root.path(), cases, std::nullopt);
    expectRelations(root.path(), cases, u".probe-1"_s);
}

TEST(FolderRelationTest, aBindMountOfAFolderInsideIsInside)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(u"photos/sub"_s));
    ASSERT_TRUE(QDir(root.path()).mkpath(u"elsewhere"_s));
    QProcess mount;
    mount.start(u"mount"_s, {u"--bind"_s, root.filePath(u"photos/sub"_s), root.filePath(u"elsewhere"_s)});
    // The exit code means something only once the process has finished, so the wait comes first.
    // Mounting usually needs privileges, hence a skip rather than a failure.
    if (!mount.waitForFinished() || mount.exitCode() != 0)
        GTEST_SKIP() << "a bind mount cannot be made here: " << mount.readAllStandardError().toStdString();
    // A bind mount is no symbolic link, so resolving links leaves "elsewhere" as it is.
    // "elsewhere/new" does not exist, but it would appear as "photos/sub/new", which is inside
    // "photos".
    const std::vector<RelationCase> cases = {
        {"the bind mount", u"elsewhere"_s, u"photos"_s, FolderRelation::firstInsideSecond},
        {"below the bind mount", u"elsewhere/new"_s, u"photos"_s, FolderRelation::firstInsideSecond},
        {"the folder it shows", u"elsewhere"_s, u"photos/sub"_s, FolderRelation::same},
    };
    expectRelations(root.path(), cases, std::nullopt);
    // The destination goes first and the backup second; swapped, the backup would be the folder
    // holding the other.
    const std::optional<QString> refusal = tarvane::app::backupRefusal(root.filePath(u"photos"_s), root.filePath(u"elsewhere"_s));
    EXPECT_EQ(refusal, u"The backup folder is inside the destination folder. Choose a folder outside it."_s);
    // This has to run before root is destroyed, since its recursive removal would otherwise meet a
    // live mount. The checks after mounting are EXPECT, not ASSERT, so that a failed one still
    // gets here.
    QProcess::execute(u"umount"_s, {root.filePath(u"elsewhere"_s)});
}

TEST(FolderRelationTest, otherSpellingsAreOneFolderOnADriveThatIgnoresCase)
{
    // Declared before the drive and so destroyed after it, because the drive's image and mount
    // point lie in this folder.
    QTemporaryDir root;
    FuseDrive drive(FuseDrive::Format::exfat, root.filePath(u"drive.img"_s), root.filePath(u"mnt"_s));
    if (!drive.available())
        GTEST_SKIP() << drive.why().toStdString();
    ASSERT_TRUE(drive.mounted()) << drive.failure().toStdString();
    const QString mnt = root.filePath(u"mnt"_s);
    // Only this spelling is made, so "SAMEFOLDER" can be found only through the drive ignoring
    // case.
    ASSERT_TRUE(QDir(mnt).mkpath(u"SameFolder/2024"_s));
    const std::vector<RelationCase> cases = {
        {"another spelling", u"SAMEFOLDER"_s, u"SameFolder"_s, FolderRelation::same},
        {"inside another spelling", u"samefolder/2024"_s, u"SameFolder"_s, FolderRelation::firstInsideSecond},
        {"not made yet, inside another spelling", u"SAMEFOLDER/new"_s, u"SameFolder"_s, FolderRelation::firstInsideSecond},
        {"holding another spelling", u"."_s, u"SAMEFOLDER"_s, FolderRelation::secondInsideFirst},
        {"another folder", u"Other"_s, u"SameFolder"_s, FolderRelation::unrelated},
    };
    // Probed where a run may write, guessed from the file system where it may not: the same answers.
    expectRelations(mnt, cases, u".probe-2"_s);
    expectRelations(mnt, cases, std::nullopt);
    EXPECT_EQ(tarvane::app::backupRefusal(mnt + u"/SameFolder"_s, mnt + u"/SAMEFOLDER"_s, u".probe-3"_s),
              u"The backup folder is the destination folder under another name. Choose another folder for the backup."_s);
}

TEST(FolderRelationTest, readsTheMountTableAsTheKernelWritesIt)
{
    // The doubled backslashes leave one in the table, so the parser meets the octal escapes \040
    // (a space) and \134 (a backslash). The third line lacks the "shared:" field, so what precedes
    // the hyphen varies in length.
    const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "36 22 8:1 /srv/My\\040Photos /media/bound\\134x rw shared:2 - ext4 /dev/sda1 rw\n"
                             "40 22 0:44 / /media/card rw,nosuid - fuseblk /dev/loop0 rw\n"
                             "short line\n";
    const auto mounts = tarvane::app::parseMountTable(table);
    // The short line is passed over without losing the others. This is an ASSERT because the next
    // lines index into the result.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[1].root, u"/srv/My Photos"_s);
    EXPECT_EQ(mounts[1].mountPoint, u"/media/bound\\x"_s);

    // Both "/" and "/media/bound\x" hold this path, and the longer one wins. Its root "/srv/My
    // Photos" replaces the mount point, and the remaining "2024" follows it.
    const auto bound = tarvane::app::placeIn(mounts, u"/media/bound\\x/2024"_s);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->device, u"8:1"_s);
    EXPECT_EQ(bound->parts, (QStringList{u"srv"_s, u"My Photos"_s, u"2024"_s}));
    const auto card = tarvane::app::placeIn(mounts, u"/media/card/DCIM"_s);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->device, u"0:44"_s);
    // This mount shows its file system from the top, so its root adds no parts.
    EXPECT_EQ(card->parts, QStringList{u"DCIM"_s});
    // "/media/cardigan" only begins with the letters of "/media/card"; it is not below it, so the
    // mount at "/" answers.
    EXPECT_EQ(tarvane::app::placeIn(mounts, u"/media/cardigan"_s)->device, u"8:1"_s);
}

} // namespace
