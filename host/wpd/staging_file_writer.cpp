#include "host/wpd/wpd_copy_object.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tarvane::wpd {
namespace {

class FileSystemWriter final : public StagingFileWriter {
public:
    ~FileSystemWriter() override { close(); }

    int create(const std::string &path) override
    {
        // Only a new file of this copy's own: never one that is there already, never through a link.
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return m_fd < 0 ? errno : 0;
    }

    int write(const char *data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (n == 0)
                return ENOSPC; // a write that makes no progress: the disk is full
            data += n;
            size -= static_cast<std::size_t>(n);
            startWriteBack(n);
        }
        return 0;
    }

    int restart() override
    {
        if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
            return errno;
        m_written = 0;
        m_writtenBack = 0;
        return 0;
    }

    int flush() override
    {
        if (::fsync(m_fd) != 0)
            return errno;
        // Advice only: a kernel that keeps the pages anyway still gave us a durable file.
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
        return 0;
    }

    void close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void remove(const std::string &path) override { ::unlink(path.c_str()); }

private:
    // Starts writing each megabyte to the disk as soon as it is written, without waiting for it, so the
    // flush at the end of a large file finds little left to do. A small file is left to that flush alone.
    void startWriteBack(ssize_t written)
    {
        m_written += written;
#ifdef SYNC_FILE_RANGE_WRITE
        constexpr off_t kBatch = 1 << 20;
        if (m_written - m_writtenBack >= kBatch) {
            ::sync_file_range(m_fd, m_writtenBack, m_written - m_writtenBack, SYNC_FILE_RANGE_WRITE);
            m_writtenBack = m_written;
        }
#endif
    }

    int m_fd = -1;
    off_t m_written = 0;
    off_t m_writtenBack = 0;
};

} // namespace

std::unique_ptr<StagingFileWriter> MakeFileSystemWriter() { return std::make_unique<FileSystemWriter>(); }

} // namespace tarvane::wpd
