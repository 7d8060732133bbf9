#pragma once

#include "app/services/destination/unique_fd.h"
#include "app/services/file_system_error.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// File operations relative to an opened folder, for a worker thread. Every name is one file name, never a path;
// no link is ever followed, so a folder renamed, removed or swapped for a link while a run goes on can never send
// a read or a write anywhere else. Failures throw FileSystemError with the operating system's message, its errno
// and the path shown to the user (the opened folder's path joined with the name).
namespace tarvane::app {

enum class PathEntry { none, regularFile, other };

// What stands at one name.
struct TakenName {
    QString name{};
    PathEntry entry = PathEntry::none;
    qint64 size = 0;         // a regular file's length
    qint64 modifiedSecs = 0; // a regular file's modification time, whole seconds since the epoch (rounded down)
};

// A name and the free names after it (IMG_0001.HEIC, IMG_0001_1.HEIC, ...), as far as something stands at them.
struct NameChain {
    std::vector<TakenName> taken{};           // the name first; empty when nothing is at it
    QString freeName{};                       // the first name of the chain with nothing at it
    std::optional<FileSystemError> failure{}; // a name could not be examined; the chain stops before it
};

// How a file is moved onto a name without replacing anything that is there.
enum class PlaceMethod {
    renameNoReplace, // renameat2(RENAME_NOREPLACE): one step
    hardLink,        // link, then unlink the old name: for file systems without RENAME_NOREPLACE (ntfs-3g)
    reservation,     // create the name empty and exclusively, then rename onto that reservation: for file systems
                     // with neither (exFAT, FAT). Only safe under the destination's lock: another program could
                     // swap the reservation for its own file in the instant before the rename.
};

// A file's place below an opened folder: the folders below it and its name.
struct FileTarget {
    QStringList folder{}; // "2024", "03"; empty for the opened folder itself
    QString name{};       // one file name
};

// The room left on a file system.
struct DiskSpace {
    qint64 bytesFree = 0;
    qint64 blockSize = 1;            // what a file's size is rounded up to on disk
    std::optional<qint64> filesFree; // none where the file system sets no limit on the number of files
};

// "2024/03/IMG_0001.HEIC": the target's path below the folder it is relative to.
[[nodiscard]] inline QString relativePath(const FileTarget &target)
{
    return (target.folder + QStringList{target.name}).join(u'/');
}

// A path for messages: "/photos/2024" + "IMG_0001.HEIC".
[[nodiscard]] QString shownPath(const QString &folderPath, const QString &name);

// The folder below `root` reached through the segments ("2024", "03"), each opened without following a link and,
// with create, made when missing. A link (or anything else that is not a folder) at a segment fails with ELOOP
// or ENOTDIR: nothing is ever written through a link.
[[nodiscard]] UniqueFd openFolderBelow(int root, const QString &rootPath, const QStringList &segments, bool create);

// Whatever is at the name, and the free names after it.
[[nodiscard]] NameChain readNameChain(int folder, const QString &folderPath, const QString &name);

// The SHA-256 of the regular file at the name as 64 lower-case hex digits, read in blocks; never through a link.
// With head, also the file's first bytes (up to kHeadBytes), which tell what kind of file it is.
inline constexpr qsizetype kHeadBytes = 32;
[[nodiscard]] QString hashFileAt(int folder, const QString &folderPath, const QString &name, QByteArray *head = nullptr);

// Moves the file at fromName (in fromFolder) to toName (in toFolder), on the same file system, never replacing what
// is at toName: false when something is there (nothing moved); throws on any other failure.
[[nodiscard]] bool moveWithoutReplacing(int fromFolder, const QString &fromName, int toFolder, const QString &toName,
                                        PlaceMethod method, const QString &toFolderPath);

// The free-name chain of each target below the root, opening each target folder once in a row of targets that
// share it. A folder that is missing, or a link, gives an empty chain: nothing of ours can be there.
[[nodiscard]] std::vector<NameChain> readNameChains(int root, const QString &rootPath, const std::vector<FileTarget> &targets);

// An existing folder, for reading only; fails when there is none.
[[nodiscard]] UniqueFd openExistingFolder(const QString &path);

// The room left on the file system that holds the opened folder.
[[nodiscard]] DiskSpace diskSpaceAt(int folder, const QString &path);

// Copies a regular file (never a link) to a new file of another folder, byte by byte (no shared extents: a copy
// that shares the disk's blocks would share a fault), made durable and left out of the page cache, as is the
// source, so that both are later read back from the disk. Fails with nothing left at toName; which side failed
// shows in the error's path.
void copyFileAcross(int fromFolder, const QString &fromFolderPath, const QString &fromName, int toFolder,
                    const QString &toFolderPath, const QString &toName);

// Removes the file at the name; nothing there is not a failure.
void removeFileAt(int folder, const QString &folderPath, const QString &name);

// Makes the descriptor's file, or a folder's entries, durable on disk.
void syncDescriptor(int fd, const QString &path);

} // namespace tarvane::app
