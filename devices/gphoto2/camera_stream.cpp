#include "devices/gphoto2/camera_stream.h"

#include "devices/gphoto2/gphoto2_status.h"

#include <gphoto2/gphoto2-file.h>

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace tarvane::devices::gphoto2 {

CameraObjectStream::CameraObjectStream(std::shared_ptr<CameraSession> session, std::string folder, std::string name,
                                       std::optional<std::uint64_t> size, std::filesystem::path scratchFolder)
    : m_session(std::move(session)), m_folder(std::move(folder)), m_name(std::move(name)), m_size(size),
      m_scratchFolder(std::move(scratchFolder))
{
}

CameraObjectStream::~CameraObjectStream()
{
    if (m_download >= 0)
        ::close(m_download);
}

HResult CameraObjectStream::Read(void *buffer, std::uint32_t size, std::uint32_t &read)
{
    read = 0;
    if (m_source == Source::Undecided) {
        if (!m_session->partialReadsRefused) {
            const int result = readPart(buffer, size, read);
            if (result != GP_ERROR_NOT_SUPPORTED) {
                m_source = Source::PartialReads;
                return HResultFromGPhoto(result);
            }
            m_session->partialReadsRefused = true;
        }
        if (HResult result = download(); Failed(result))
            return result;
        m_source = Source::Download;
    }
    if (m_source == Source::PartialReads)
        return HResultFromGPhoto(readPart(buffer, size, read));
    return readDownloaded(buffer, size, read);
}

int CameraObjectStream::readPart(void *buffer, std::uint32_t size, std::uint32_t &read)
{
    // Some drivers answer a read at the end with an error rather than with nothing.
    if (m_size && m_offset >= *m_size)
        return GP_OK;
    std::uint64_t got = size;
    const int result = m_session->use([&](Camera *camera, GPContext *context) {
        return gp_camera_file_read(camera, m_folder.c_str(), m_name.c_str(), GP_FILE_TYPE_NORMAL, m_offset,
                                   static_cast<char *>(buffer), &got, context);
    });
    if (result < GP_OK)
        return result;
    read = static_cast<std::uint32_t>(std::min<std::uint64_t>(got, size));
    m_offset += read;
    return GP_OK;
}

HResult CameraObjectStream::download()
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

    // libgphoto2 closes the descriptor it is given; it gets its own.
    const int handed = ::dup(file);
    CameraFile *cameraFile = nullptr;
    if (handed < 0 || gp_file_new_from_fd(&cameraFile, handed) < GP_OK) {
        const int saved = errno;
        if (handed >= 0)
            ::close(handed);
        ::close(file);
        return handed < 0 ? HResultFromErrno(saved) : hr::kOutOfMemory;
    }
    const int result = m_session->use([&](Camera *camera, GPContext *context) {
        return gp_camera_file_get(camera, m_folder.c_str(), m_name.c_str(), GP_FILE_TYPE_NORMAL, cameraFile, context);
    });
    gp_file_free(cameraFile);
    if (result < GP_OK) {
        ::close(file);
        return HResultFromGPhoto(result);
    }
    m_download = file;
    m_offset = 0;
    return hr::kOk;
}

HResult CameraObjectStream::readDownloaded(void *buffer, std::uint32_t size, std::uint32_t &read)
{
    for (;;) {
        const ssize_t got = ::pread(m_download, buffer, size, static_cast<off_t>(m_offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return HResultFromErrno(errno);
        read = static_cast<std::uint32_t>(got);
        m_offset += static_cast<std::uint64_t>(got);
        return hr::kOk;
    }
}

} // namespace tarvane::devices::gphoto2
