/*
 * Finds, hashes, copies and moves files by name relative to open folder descriptors; the path
 * strings passed along serve error messages. A root descriptor comes from openExistingFolder,
 * openFolderBelow walks down from it, and the descriptor it returns is what the other functions
 * work in. A name chain tells which name was free at that moment, and moveWithoutReplacing then
 * claims a name, answering false if it is taken, so a caller can look again. Failures are thrown
 * with the system's error number, except that readNameChain records its own in the result. Calls
 * share nothing but one read block per thread.
 */
#include "app/services/destination/folder_files.h"
#include "app/services/destination/system_failure.h"

#include "app/services/free_name.h"
#include "protocol/sha256.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

// Large blocks keep the hash and copies fed at disk speed on multi-gigabyte videos.
constexpr std::size_t kBlockSize = 1 << 20;

// An empty name, ".", ".." or one holding "/" would leave the folder: callers give single names only.
void checkSingleName(const QString &name, const QString &folderPath)
{
    // The zero character is refused because system calls take the name as a C string: "a\0b" would
    // quietly act on "a".
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/') || name.contains(QChar(u'\0')))
        throw FileSystemError(u"not a single file name"_s, shownPath(folderPath, name), EINVAL);
}

// Text only, with no check of the segments: "/mnt/d" with {"2024", "05"} gives "/mnt/d/2024/05",
// and an empty list gives the path back.
QString joinedPath(QString path, const QStringList &segments)
{
    for (const QString &segment : segments)
        path = shownPath(path, segment);
    return path;
}

// The block this thread reads files into, kept for its next file (left unfilled: it is read into). Taken
// from the heap and given back for every file, a megabyte splits the free space that a device layer fetching
// whole objects into memory needs, which then faults in fresh pages for every other file.
char *threadBlock()
{
    // The contents last only until the same thread next hashes or copies a file, so no caller may
    // keep the pointer beyond its own work.
    thread_local const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlockSize);
    return block.get();
}

} // namespace

// The slash test keeps the root folder right: "/" and "photos" give "/photos", not "//photos".
QString shownPath(const QString &folderPath, const QString &name)
{
    return folderPath.endsWith(u'/') ? folderPath + name : folderPath + u'/' + name;
}

// Returns a descriptor of its own even for an empty segment list. With create, folders already
// made stay when a later segment fails.
UniqueFd openFolderBelow(int root, const QString &rootPath, const QStringList &segments, bool create)
{
    // A duplicate, so that replacing current further down never closes the caller's root.
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current)
        failWith(errno, rootPath);
    QString path = rootPath;
    for (const QString &segment : segments) {
        checkSingleName(segment, path);
        path = shownPath(path, segment);
        const QByteArray name = native(segment);
        // EEXIST is no failure: the folder may be old, or another worker may have just made it. If
        // a file has the name, the open below refuses it.
        if (create && ::mkdirat(current.get(), name.constData(), 0777) != 0 && errno != EEXIST)
            failWith(errno, path);
        // O_NOFOLLOW guards only the last part of a path, hence one segment per call: opening
        // "2024/05" at once would follow a link at "2024".
        UniqueFd next(::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            const int error = errno;
            // A link where a folder should be: said plainly, as no file is ever written through one.
            struct stat info {};
            // ENOTDIR also comes from an ordinary file in the way, so the entry itself is examined
            // before it is called a link.
            if ((error == ELOOP || error == ENOTDIR) && ::fstatat(current.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(info.st_mode))
                throw FileSystemError(u"a link stands where a folder should be, and files are never written through links"_s, path, ELOOP);
            failWith(error, path);
        }
        current = std::move(next);
    }
    return current;
}

// Tries the plain name, then numbered candidates, until one does not exist. The result has either
// a free name or a failure, with the entries passed on the way in taken. It is a snapshot: the
// free name may be gone by the time it is used.
NameChain readNameChain(int folder, const QString &folderPath, const QString &name)
{
    NameChain chain;
    QString candidate = name;
    for (quint64 counter = 1;; ++counter) {
        struct stat info {};
        // Links are not followed, so a link to nothing counts as taken; followed, it would give
        // ENOENT and its name would look free.
        if (::fstatat(folder, native(candidate).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT)
                chain.freeName = candidate;
            else
                chain.failure = FileSystemError(errnoText(error), shownPath(folderPath, candidate), error);
            return chain;
        }
        // Folders, links and devices occupy a name too, but carry size and time 0. An empty file
        // also has size 0, so check entry before size.
        const bool regular = S_ISREG(info.st_mode);
        chain.taken.push_back({.name = candidate,
                               .entry = regular ? PathEntry::regularFile : PathEntry::other,
                               .size = regular ? static_cast<qint64>(info.st_size) : 0,
                               .modifiedSecs = regular ? static_cast<qint64>(info.st_mtim.tv_sec) : 0});
        candidate = freeNameCandidate(name, counter);
    }
}

// Hashes block by block, so memory use does not grow with the file. The first bytes are appended
// to head when one is given, so it must arrive empty to hold the file's beginning.
QString hashFileAt(int folder, const QString &folderPath, const QString &name, QByteArray *head)
{
    const UniqueFd file(::openat(folder, native(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        failWith(errno, shownPath(folderPath, name));
    // Asks the open descriptor, not the name, so the file checked is the file read even if the
    // name is replaced meanwhile.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        failWith(errno, shownPath(folderPath, name));
    if (!S_ISREG(info.st_mode))
        failWith(EINVAL, shownPath(folderPath, name));
    protocol::Sha256 hash;
    char *const block = threadBlock();
    for (;;) {
        const ssize_t count = ::read(file.get(), block, kBlockSize);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            failWith(errno, shownPath(folderPath, name));
        if (count == 0)
            break;
        // Reads may be short, so head can fill over several rounds: when it lacks 10 bytes and a
        // full block arrives, just 10 are added.
        if (head && head->size() < kHeadBytes)
            head->append(block, std::min<qsizetype>(count, kHeadBytes - head->size()));
        hash.update(block, static_cast<std::size_t>(count));
    }
    return QString::fromStdString(hash.hexDigest());
}

// True means moved; false means the target name was taken and the source is still under its old
// name. Any other failure throws. The cases rely on failWith not returning.
bool moveWithoutReplacing(int fromFolder, const QString &fromName, int toFolder, const QString &toName,
                          PlaceMethod method, const QString &toFolderPath)
{
    const QByteArray from = native(fromName);
    const QByteArray to = native(toName);
    const QString shown = shownPath(toFolderPath, toName);
    switch (method) {
    case PlaceMethod::renameNoReplace:
        // The kernel checks the name and renames in one step, so nothing can take the name in
        // between.
        if (::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            return false;
        failWith(errno, shown);
    case PlaceMethod::hardLink:
        // A link is never made over an existing entry, which gives the exclusiveness. Until the
        // old name is removed below, both names lead to the same file.
        if (::linkat(fromFolder, from.constData(), toFolder, to.constData(), 0) != 0) {
            if (errno == EEXIST)
                return false;
            failWith(errno, shown);
        }
        if (::unlinkat(fromFolder, from.constData(), 0) != 0) {
            // Keeps the first error, since taking back the new name may change errno.
            const int error = errno;
            ::unlinkat(toFolder, to.constData(), 0);
            failWith(error, shown);
        }
        return true;
    case PlaceMethod::reservation: {
        // Plain rename replaces whatever it finds, so the name is first claimed with an empty file
        // that O_EXCL makes only if nothing is there.
        UniqueFd reserved(::openat(toFolder, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!reserved) {
            if (errno == EEXIST)
                return false;
            failWith(errno, shown);
        }
        struct stat made {};
        const bool known = ::fstat(reserved.get(), &made) == 0;
        reserved.reset();
        // Still our empty reservation right before it is replaced: anything else there now is someone's file.
        struct stat now {};
        // Device and inode together identify the file: if the reservation was inode 41 and the
        // name now leads to 57, the move is given up and the newcomer stays.
        if (!known || ::fstatat(toFolder, to.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != made.st_ino
            || now.st_dev != made.st_dev || now.st_size != 0)
            return false;
        if (::renameat(fromFolder, from.constData(), toFolder, to.constData()) == 0)
            return true;
        const int error = errno;
        ::unlinkat(toFolder, to.constData(), 0);
        failWith(error, shown);
    }
    }
    failWith(EINVAL, shown);
}

// Gives one chain per target, in the same order. A folder stays open only while consecutive
// targets share it: folders A, A, B, A take three opens, so grouped targets cost less.
std::vector<NameChain> readNameChains(int root, const QString &rootPath, const std::vector<FileTarget> &targets)
{
    std::vector<NameChain> chains;
    chains.reserve(targets.size());
    // Starts as none, which differs from an empty list, so a first target directly in the root
    // still gets its folder opened.
    std::optional<QStringList> openedSegments;
    UniqueFd opened;
    for (const FileTarget &target : targets) {
        if (openedSegments != target.folder) {
            openedSegments = target.folder;
            try {
                opened = openFolderBelow(root, rootPath, target.folder, false);
            } catch (const FileSystemError &) {
                // Drops the previous folder, which would otherwise be read for this target. Later
                // targets of the same folder skip the retry.
                opened.reset();
            }
        }
        if (!opened) {
            // Any failure to open the folder ends here, not only a missing one, and the plain name
            // is reported as free.
            chains.push_back({.taken = {}, .freeName = target.name, .failure = std::nullopt});
            continue;
        }
        chains.push_back(readNameChain(opened.get(), joinedPath(rootPath, target.folder), target.name));
    }
    return chains;
}

// Unlike openFolderBelow, this follows links anywhere in the path, the last part included.
UniqueFd openExistingFolder(const QString &path)
{
    UniqueFd folder(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        failWith(errno, path);
    return folder;
}

DiskSpace diskSpaceAt(int folder, const QString &path)
{
    struct statvfs info {};
    if (::fstatvfs(folder, &info) != 0)
        failWith(errno, path);
    // Free blocks are counted in f_frsize units, with f_bsize standing in when that is zero: 1000
    // free blocks of 4096 give 4096000 bytes.
    const auto block = static_cast<qint64>(info.f_frsize > 0 ? info.f_frsize : info.f_bsize);
    return {.bytesFree = static_cast<qint64>(info.f_bavail) * block,
            .blockSize = std::max<qint64>(block, 1),
            // FAT and exFAT report no file count at all: they set no limit of their own.
            .filesFree = info.f_files > 0 ? std::optional<qint64>(static_cast<qint64>(info.f_favail)) : std::nullopt};
}

// The target must not exist: if it does, this fails before the cleanup below and leaves that file
// alone. Only the bytes are copied, not the modification time.
void copyFileAcross(int fromFolder, const QString &fromFolderPath, const QString &fromName, int toFolder,
                    const QString &toFolderPath, const QString &toName)
{
    const QString fromShown = shownPath(fromFolderPath, fromName);
    const QString toShown = shownPath(toFolderPath, toName);
    const UniqueFd from(::openat(fromFolder, native(fromName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from)
        failWith(errno, fromShown);
    struct stat info {};
    if (::fstat(from.get(), &info) != 0)
        failWith(errno, fromShown);
    if (!S_ISREG(info.st_mode))
        failWith(EINVAL, fromShown);
    UniqueFd to(::openat(toFolder, native(toName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!to)
        failWith(errno, toShown);
    char *const block = threadBlock();
    int error = 0;
    // Tells which of the two paths the error message names, as both sides fail through the same
    // exit.
    bool readSide = false;
    for (;;) {
        const ssize_t count = ::read(from.get(), block, kBlockSize);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = count < 0 ? errno : 0;
            readSide = count < 0;
            break;
        }
        // A write may take less than it was given: after 1000000 of 1048576 bytes, the next pass
        // writes the other 48576.
        for (ssize_t done = 0; error == 0 && done < count;) {
            const ssize_t written = ::write(to.get(), block + done, static_cast<std::size_t>(count - done));
            if (written < 0 && errno == EINTR)
                continue;
            // A write of zero bytes would repeat forever, so it counts as a full disk.
            error = written < 0 ? errno : written == 0 ? ENOSPC : 0;
            done += std::max<ssize_t>(written, 0);
        }
        if (error != 0)
            break;
    }
    // Write errors the system held back can surface here, so the copy does not count as made
    // before this succeeds.
    if (error == 0 && ::fsync(to.get()) != 0)
        error = errno;
    if (error == 0) {
        // Clean pages only: what is read back next comes from the disk, not from what was just written or read.
        ::posix_fadvise(to.get(), 0, 0, POSIX_FADV_DONTNEED);
        ::posix_fadvise(from.get(), 0, 0, POSIX_FADV_DONTNEED);
    }
    // Closing can report a late write error as well, so its result decides whether the copy is
    // kept.
    if (error == 0 && to.close() != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(toFolder, native(toName).constData(), 0);
        failWith(error, readSide ? fromShown : toShown);
    }
}

// A missing file counts as removed, so repeating the call is harmless. A link is removed itself,
// not what it leads to, and a folder is refused.
void removeFileAt(int folder, const QString &folderPath, const QString &name)
{
    if (::unlinkat(folder, native(name).constData(), 0) != 0 && errno != ENOENT)
        failWith(errno, shownPath(folderPath, name));
}

// For a folder this makes its entries durable, such as new or renamed files, which syncing the
// files alone need not do.
void syncDescriptor(int fd, const QString &path)
{
    if (::fsync(fd) != 0 && errno != EINVAL) // EINVAL: a folder on a file system that cannot sync one
        failWith(errno, path);
}

} // namespace tarvane::app
