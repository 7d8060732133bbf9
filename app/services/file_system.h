#pragma once

#include "app/services/file_system_error.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QThreadPool;

namespace tarvane::app {

enum class PathEntry { none, regularFile, other };
enum class AppendMode { durable, written };

// What stands at one name, as lstat sees it.
struct TakenName {
    QString path;
    PathEntry entry = PathEntry::none;
    qint64 size = 0;         // a regular file's length
    qint64 modifiedSecs = 0; // a regular file's modification time, whole seconds since the epoch
};

// A name and the free names after it (IMG_0001.HEIC, IMG_0001_1.HEIC, ...), as far as something stands at them.
struct NameChain {
    std::vector<TakenName> taken;           // the name first; empty when nothing is at it
    QString freePath;                       // the first name of the chain with nothing at it
    std::optional<FileSystemError> failure; // a name could not be examined; the chain stops before it
};

// A verified staging copy and where it is to go.
struct PlacementRequest {
    QString stagingPath;
    QString expectedDigest;              // SHA-256 of what the device sent, 64 lower-case hex digits
    qint64 length = 0;                   // the staging copy's length
    std::optional<QDateTime> modified{}; // the copy's modification time to be; none leaves it as it is
    QString targetPath;                  // the name it is to have; its folder is made when missing
};

// Where a staging copy ended up.
struct Placement {
    enum class Outcome { differs, placed, alreadyPresent };
    Outcome outcome = Outcome::differs;
    QString path{}; // the name it was placed at or found at; empty when it differs
};

// The few disk operations the transfer engine needs. Each one runs on a worker thread of the pool
// and completes on the awaiting (UI) thread, with its result or a FileSystemError.
// Holds no state of its own; the pool must outlive every operation.
class LocalFileSystem
{
public:
    explicit LocalFileSystem(QThreadPool *pool = nullptr); // nullptr: Qt's global pool

    // What is at the path, never following a link: a link (even to a file), a folder or anything else
    // that is not a regular file is "other".
    [[nodiscard]] QCoro::Task<PathEntry> entryAt(QString path) const;

    // The free-name chain of each path, read in one go on one worker (a rerun over a large library asks for
    // tens of thousands). Never follows a link. A name that cannot be examined ends its chain with a failure.
    [[nodiscard]] QCoro::Task<std::vector<NameChain>> nameChains(std::vector<QString> paths) const;

    // The one-run-per-destination lock: creates the staging folder (refusing a link in its place) and takes
    // an exclusive lock on the lock file inside it, seen by every process. Completes with the lock's
    // descriptor, or none while another run holds it.
    [[nodiscard]] QCoro::Task<std::optional<int>> lockStaging(QString stagingFolder) const;

    // Removes what a killed run left in the staging folder. Only while holding its lock.
    [[nodiscard]] QCoro::Task<> removeStaleStagingFiles(QString stagingFolder) const;

    // Gives the lock up: removes the lock file while still holding it, then the staging folder when it is
    // empty, then closes the descriptor. Never fails.
    [[nodiscard]] QCoro::Task<> unlockStaging(int lock, QString stagingFolder) const;

    // The file's size in bytes; fails when there is no file.
    [[nodiscard]] QCoro::Task<qint64> length(QString path) const;

    // SHA-256 of the whole file as 64 lower-case hex digits, read in blocks and never held whole.
    [[nodiscard]] QCoro::Task<QString> sha256(QString path) const;

    // Moves a file within one volume. Never replaces a file already at `to`: that fails instead.
    [[nodiscard]] QCoro::Task<> rename(QString from, QString to) const;

    // Places a staging copy, in one visit to a worker (for a small photo the trips between threads cost more
    // than the disk work). Reads the copy back and hashes it; when that differs from the expected digest the
    // copy is removed ("differs"). Otherwise it sets the copy's modification time, makes the target folder and
    // reads the target's free-name chain: a regular file of the chain with the copy's length and digest is the
    // same photo, so the copy is removed ("alreadyPresent" there); else the copy takes the chain's first free
    // name ("placed"), never replacing what may have come there since. Fails with the staging copy left.
    [[nodiscard]] QCoro::Task<Placement> placeStagingCopy(PlacementRequest request) const;

    // Deletes the file at the path; nothing there (or a folder there) is not a failure.
    [[nodiscard]] QCoro::Task<> deleteFile(QString path) const;

    // Creates the folder and all missing parents; an existing folder is fine.
    [[nodiscard]] QCoro::Task<> createDirectory(QString path) const;

    // Appends the line and CR LF as UTF-8, creating the file when needed; durable on disk before it completes.
    [[nodiscard]] QCoro::Task<> appendLine(QString path, QString line) const;

    // Appends the bytes as they are, whole or not at all, creating the file when needed. Durable: on disk
    // before it completes; written: handed to the system, which keeps it if the program is killed, and made
    // durable later by syncToDisk.
    [[nodiscard]] QCoro::Task<> appendBytes(QString path, QByteArray bytes, AppendMode mode) const;

    // Makes the files' bytes and their entries in their folders durable on disk, so that the copies
    // are really there before the originals they replace are deleted. Each folder is synced once.
    [[nodiscard]] QCoro::Task<> syncToDisk(QStringList paths) const;

    // Removes the folder only when it holds no entry at all; looks no further than the first entry.
    [[nodiscard]] QCoro::Task<> deleteDirectoryIfEmpty(QString path) const;

    // The bytes free to this user on the file system that holds path, or its nearest existing folder (a
    // destination not made yet will be made there); none when that cannot be told.
    [[nodiscard]] QCoro::Task<std::optional<qint64>> freeBytes(QString path) const;

private:
    QThreadPool *m_pool;
};

} // namespace tarvane::app
