/*
 * Collects lines in memory and writes them in batches on a pool thread. append() only touches the
 * buffer; flush() hands a copy of it to the worker and takes those bytes off the buffer once the
 * worker has succeeded, so after an exception they are still pending.
 */
#include "app/services/destination/append_only_file.h"

#include "app/services/destination/system_failure.h"
#include "app/services/pool_call.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace tarvane::app {

namespace {

// The bytes whole, or the file cut back to where it was; returns the errno, 0 when written.
int writeWhole(int fd, const QByteArray &bytes)
{
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return errno;
    int error = 0;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno and would loop forever, so it is reported as a full
            // disk.
            error = written < 0 ? errno : ENOSPC;
            break;
        }
        done += written;
    }
    // If 40 of 100 bytes reach a file of 500, it is cut back from 540 to 500.
    if (error != 0)
        (void)::ftruncate(fd, before.st_size);
    return error;
}

} // namespace

AppendOnlyFile::AppendOnlyFile(UniqueFd fd, QString path, QThreadPool *pool)
    : m_fd(std::make_shared<UniqueFd>(std::move(fd)))
    , m_path(std::move(path))
    , m_pool(pool)
{
}

void AppendOnlyFile::append(const QByteArray &bytes)
{
    m_pending += bytes;
}

QCoro::Task<> AppendOnlyFile::flush(bool durable)
{
    // With nothing pending, a durable flush still runs when earlier batches were written without a
    // sync.
    if (m_pending.isEmpty() && !(durable && m_unsynced))
        co_return;
    const QByteArray bytes = m_pending;
    // The worker shares ownership, so the descriptor stays open until the write ends.
    const std::shared_ptr<UniqueFd> fd = m_fd;
    const QString path = m_path;
    auto writing = onPool(m_pool, [fd, bytes, durable, path] {
        int error = writeWhole(fd->get(), bytes);
        if (error == 0 && durable && ::fsync(fd->get()) != 0)
            error = errno;
        if (error != 0)
            failWith(error, path);
        return Done{};
    });
    co_await std::move(writing);
    // Lines appended while the write ran stay for the next flush.
    m_pending.remove(0, bytes.size());
    m_written += bytes.size();
    m_unsynced = !durable;
}

} // namespace tarvane::app
