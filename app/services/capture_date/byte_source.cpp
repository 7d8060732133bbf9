/*
 * Clamps each request to the size known at construction, then copies from memory or loops over
 * pread until the request is filled or nothing more comes.
 */
#include "app/services/capture_date/byte_source.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvane::app {

QByteArray MemoryByteSource::read(qint64 offset, qint64 count) const
{
    if (offset < 0 || count <= 0 || offset >= m_bytes.size())
        return {};
    return m_bytes.sliced(offset, qMin(count, m_bytes.size() - offset)).toByteArray();
}

FileByteSource::FileByteSource(int fd) : m_fd(fd)
{
    struct stat status {};
    // Anything but a regular file keeps size 0, so its reads come back empty.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        m_size = status.st_size;
}

QByteArray FileByteSource::read(qint64 offset, qint64 count) const
{
    if (offset < 0 || count <= 0 || offset >= m_size)
        return {};
    QByteArray bytes(qMin(count, m_size - offset), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    // A file that shrank since fstat ends the loop early; this cuts off the uninitialised tail.
    bytes.truncate(done);
    return bytes;
}

} // namespace tarvane::app
