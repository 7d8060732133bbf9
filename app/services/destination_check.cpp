/*
 * Judges whether a destination can be used and whether a backup folder clashes with it, giving
 * each refusal as text for the user. checkDestination() goes from the path to its nearest existing
 * folder and opens that once; the space, read-only and lock checks share the descriptor, and the
 * first problem found is the one reported. backupRefusal() stands apart and puts the relation of
 * two folders into words.
 */
#include "app/services/destination_check.h"

#include "app/services/destination/destination.h"
#include "app/services/destination/folder_relation.h"
#include "app/services/destination/run_lock.h"
#include "app/services/destination/staging_names.h"
#include "app/services/destination/system_failure.h"
#include "app/services/drive_check.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

// The path itself when it exists, else the nearest folder above it that does.
std::optional<std::filesystem::path> nearestExisting(const QString &path, bool *exists)
{
    std::filesystem::path at(QFile::encodeName(path).toStdString());
    *exists = true;
    struct stat info {};
    while (::stat(at.c_str(), &info) != 0) {
        // Only a missing name leads upward. A file in the middle of the path (ENOTDIR) or a folder
        // that may not be searched (EACCES) ends the walk with none, as does running out of names.
        if (errno != ENOENT || !at.has_relative_path())
            return std::nullopt;
        *exists = false;
        at = at.parent_path();
    }
    return at;
}

QString shown(const std::filesystem::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// Whether another run holds the folder: a run locks the opened folder exclusively for as long as it goes on, and
// where that lock may not meet every spelling of the folder, also holds a lock file in its staging folder.
bool heldByAnotherRun(int folder)
{
    // A shared lock is refused while a run holds its exclusive one, yet lets several checks pass
    // at once. It is dropped right after, so a starting run does not meet it.
    if (::flock(folder, LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(folder, LOCK_UN);
    const UniqueFd staging(::openat(folder, native(kStagingFolderName).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return staging && runLockHeld(staging.get());
}

} // namespace

std::optional<QString> backupRefusal(const QString &destination, const QString &backup, const std::optional<QString> &probeName)
{
    // The backup goes first, so firstInsideSecond means the backup lies inside the destination,
    // and a probe file, if named, is made in the backup folder.
    switch (relationOf(backup, destination, probeName)) {
    case FolderRelation::same:
        if (QDir::cleanPath(backup) == QDir::cleanPath(destination))
            return u"The backup folder is the destination folder. Choose another folder for the backup."_s;
        return u"The backup folder is the destination folder under another name. Choose another folder for the backup."_s;
    case FolderRelation::firstInsideSecond:
        return u"The backup folder is inside the destination folder. Choose a folder outside it."_s;
    case FolderRelation::secondInsideFirst:
        return u"The backup folder holds the destination folder. Choose a folder outside it."_s;
    case FolderRelation::unrelated:
        break;
    }
    return std::nullopt;
}

QString anotherTransferText()
{
    return u"Another transfer is using this folder. Wait for it to finish or choose another folder."_s;
}

DestinationCheck checkDestination(const QString &path, DriveCheck &drives)
{
    DestinationCheck check;
    if (std::optional<QString> refusal = Destination::refusal(path)) {
        check.problem = std::move(refusal);
        return check;
    }
    if (std::optional<QString> missing = drives.problem(path)) {
        check.problem = std::move(missing);
        return check;
    }
    bool exists = false;
    const std::optional<std::filesystem::path> found = nearestExisting(path, &exists);
    // No problem is set here: a path that cannot be looked at is left unjudged.
    if (!found)
        return check;
    const UniqueFd folder(::open(found->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        if (errno == ENOTDIR)
            check.problem = u"%1 is a file, not a folder. Choose a folder."_s.arg(shown(*found));
        return check;
    }
    // Free space is extra knowledge: failing to read it must not stop the checks below.
    try {
        check.space = diskSpaceAt(folder.get(), shown(*found));
    } catch (const FileSystemError &) {
    }
    struct statvfs info {};
    // The order matters: each later test runs only if those before it found nothing. The lock is
    // asked about only when the path itself exists, since otherwise the descriptor is a parent's.
    if (::fstatvfs(folder.get(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0)
        check.problem = u"%1 is on a drive that can only be read. Choose a folder on another drive."_s.arg(path);
    else if (::faccessat(AT_FDCWD, found->c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES)
        check.problem = u"You may not write to %1. Choose a folder you can write to."_s.arg(shown(*found));
    else if (exists && heldByAnotherRun(folder.get()))
        check.problem = anotherTransferText();
    return check;
}

} // namespace tarvane::app
