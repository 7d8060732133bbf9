#include "devices/gphoto2/camera_stream.h"

#include "devices/gphoto2/gphoto2_status.h"

#include <gphoto2/gphoto2-port-result.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <unistd.h>

namespace tarvane::devices::gphoto2 {
namespace {

// How often a read waiting for the download looks whether more has arrived.
constexpr std::chrono::milliseconds kDownloadPoll{20};

} // namespace

CameraObjectStream::CameraObjectStream(std::unique_ptr<ObjectSource> source, std::optional<std::uint64_t> reportedSize,
                                       std::filesystem::path scratchFolder)
    : m_source(std::move(source)), m_reportedSize(reportedSize), m_scratchFolder(std::move(scratchFolder))
{
}

CameraObjectStream::~CameraObjectStream()
{
    m_stop = true;
    if (m_downloader.joinable())
        m_downloader.join();
    if (m_download >= 0)
        ::close(m_download);
}

HResult CameraObjectStream::Read(void *buffer, std::uint32_t size, std::uint32_t &read)
{
    read = 0;
    if (m_kind == Source::Undecided) {
        // Asked again for every file: drivers refuse partial reads for single objects (those whose
        // size they do not know) as well as for all of them.
        const int result = readPart(buffer, size, read);
        if (result != GP_ERROR_NOT_SUPPORTED) {
            m_kind = Source::PartialReads;
            return result < GP_OK ? HResultFromGPhoto(result) : ended(read);
        }
        if (HResult started = startDownload(); Failed(started))
            return started;
        m_kind = Source::Download;
    }
    if (m_kind == Source::PartialReads) {
        if (int result = readPart(buffer, size, read); result < GP_OK)
            return HResultFromGPhoto(result);
        return ended(read);
    }
    return readDownloaded(buffer, size, read);
}

bool CameraObjectStream::DeviceFinished() const
{
    if (m_kind != Source::Download)
        return false;
    std::lock_guard lock(m_mutex);
    return m_downloadResult && *m_downloadResult >= GP_OK;
}

int CameraObjectStream::readPart(void *buffer, std::uint32_t size, std::uint32_t &read)
{
    std::uint64_t got = size;
    const int result = m_source->readPart(m_offset, static_cast<char *>(buffer), got);
    if (result < GP_OK) {
        // Some drivers answer a read at the end with an error rather than with nothing: right after
        // all the bytes the device promised, that is the end. Anywhere else the read failed.
        if (result != GP_ERROR_NOT_SUPPORTED && m_reportedSize && m_offset > 0 && m_offset == *m_reportedSize)
            return GP_OK;
        return result;
    }
    read = static_cast<std::uint32_t>(std::min<std::uint64_t>(got, size));
    m_offset += read;
    return GP_OK;
}

// A read's outcome once its bytes are counted: the end of a file whose size the device could only
// report as "4 GiB or more", reached at exactly that size, is where libgphoto2 stopped asking, not
// where the file ends.
HResult CameraObjectStream::ended(std::uint32_t read) const
{
    if (read == 0 && m_reportedSize == kTooLargeToReport && m_offset == kTooLargeToReport)
        return kFileTooLarge;
    return hr::kOk;
}

HResult CameraObjectStream::startDownload()
{
    std::error_code error;
    const std::filesystem::path folder = m_scratchFolder.empty() ? std::filesystem::temp_directory_path(error) : m_scratchFolder;
    if (error)
        return HResultFromErrno(error.value());
    std::string path = (folder / ".tarvane-download-XXXXXX").string();
    const int file = ::mkstemp(path.data());
    if (file < 0)
        return HResultFromErrno(errno);
    ::unlink(path.c_str());
    m_download = file;
    m_offset = 0;
    m_downloader = std::thread([this] {
        const int result = m_source->download(m_download, m_stop);
        {
            std::lock_guard lock(m_mutex);
            m_downloadResult = result;
        }
        m_downloaded.notify_all();
    });
    return hr::kOk;
}

HResult CameraObjectStream::readDownloaded(void *buffer, std::uint32_t size, std::uint32_t &read)
{
    for (;;) {
        std::optional<int> result;
        {
            std::lock_guard lock(m_mutex);
            result = m_downloadResult;
        }
        // Looked at before reading: a download seen finished has written all it will.
        const ssize_t got = ::pread(m_download, buffer, size, static_cast<off_t>(m_offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return HResultFromErrno(errno);
        if (got > 0) {
            read = static_cast<std::uint32_t>(got);
            m_offset += static_cast<std::uint64_t>(got);
            return hr::kOk;
        }
        if (result)
            return *result < GP_OK ? HResultFromGPhoto(*result) : ended(0);
        std::unique_lock lock(m_mutex);
        m_downloaded.wait_for(lock, kDownloadPoll, [this] { return m_downloadResult.has_value(); });
    }
}

} // namespace tarvane::devices::gphoto2
