#pragma once

#include "app/services/file_system_error.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QThreadPool;

namespace tarvane::app {

// The few disk operations the transfer engine needs. Each one runs on a worker thread of the pool
// and completes on the awaiting (UI) thread, with its result or a FileSystemError.
// Holds no state of its own; the pool must outlive every operation.
class LocalFileSystem
{
public:
    explicit LocalFileSystem(QThreadPool *pool = nullptr); // nullptr: Qt's global pool

    // True only when a regular file is at the path; a folder or nothing gives false.
    [[nodiscard]] QCoro::Task<bool> exists(QString path) const;

    // The file's size in bytes; fails when there is no file.
    [[nodiscard]] QCoro::Task<qint64> length(QString path) const;

    // SHA-256 of the whole file as 64 lower-case hex digits, read in blocks and never held whole.
    [[nodiscard]] QCoro::Task<QString> sha256(QString path) const;

    // Moves a file within one volume. Never replaces a file already at `to`: that fails instead.
    [[nodiscard]] QCoro::Task<> rename(QString from, QString to) const;

    // Deletes the file at the path; nothing there (or a folder there) is not a failure.
    [[nodiscard]] QCoro::Task<> deleteFile(QString path) const;

    // Creates the folder and all missing parents; an existing folder is fine.
    [[nodiscard]] QCoro::Task<> createDirectory(QString path) const;

    // Appends the line and CR LF as UTF-8, creating the file when needed; durable on disk before it completes.
    [[nodiscard]] QCoro::Task<> appendLine(QString path, QString line) const;

    // Appends the bytes as they are, creating the file when needed; durable on disk before it completes.
    [[nodiscard]] QCoro::Task<> appendBytes(QString path, QByteArray bytes) const;

    // Makes the files' bytes and their entries in their folders durable on disk, so that the copies
    // are really there before the originals they replace are deleted. Each folder is synced once.
    [[nodiscard]] QCoro::Task<> syncToDisk(QStringList paths) const;

    // Removes the folder only when it holds no entry at all; looks no further than the first entry.
    [[nodiscard]] QCoro::Task<> deleteDirectoryIfEmpty(QString path) const;

private:
    QThreadPool *m_pool;
};

} // namespace tarvane::app
