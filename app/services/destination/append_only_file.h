#pragma once

#include "app/services/destination/unique_fd.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

class QThreadPool;

namespace tarvane::app {

// One of a run's own files (its CSV log, its checksum list), created by the run and held open to its end: lines
// are appended in order and handed to the system in batches by flush(). Held open, the file keeps every line
// written even when its folder is renamed or moved during the run, and is never reopened through a link.
// The run flushes from one place at a time (a flush is awaited before the next starts).
class AppendOnlyFile
{
public:
    // The descriptor is shared with the workers that write it; the pool must outlive the file.
    AppendOnlyFile(UniqueFd fd, QString path, QThreadPool *pool);

    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] bool hasPending() const { return !m_pending.isEmpty(); }
    // Whether anything was ever written to it.
    [[nodiscard]] bool started() const { return m_written > 0; }

    // Kept until the next flush.
    void append(const QByteArray &bytes);

    // Writes what was appended since the last flush, whole or not at all (a failed write is cut back, so the file
    // never ends in half a line; the bytes stay to be written again); with durable, syncs the file too. Throws
    // FileSystemError when the system refuses.
    [[nodiscard]] QCoro::Task<> flush(bool durable);

private:
    std::shared_ptr<UniqueFd> m_fd;
    QString m_path;
    QThreadPool *m_pool;
    QByteArray m_pending;
    qint64 m_written = 0;
    bool m_unsynced = false;
};

} // namespace tarvane::app
