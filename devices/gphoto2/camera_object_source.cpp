/*
 * Reads one camera file through the shared session, either piece by piece or as a whole into a
 * descriptor. Both ways go through use(), so they take turns with other calls on the same camera.
 */
#include "devices/gphoto2/camera_object_source.h"

#include <gphoto2/gphoto2-file.h>

#include <unistd.h>

namespace tarvane::devices::gphoto2 {

int CameraObjectSource::readPart(std::uint64_t offset, char *buffer, std::uint64_t &size)
{
    return m_session->use([&](Camera *camera, GPContext *context) {
        return gp_camera_file_read(camera, m_folder.c_str(), m_name.c_str(), GP_FILE_TYPE_NORMAL, offset, buffer, &size,
                                   context);
    });
}

int CameraObjectSource::download(int file, const std::atomic_bool &stop)
{
    // libgphoto2 closes the descriptor it is given and writes each piece to it as it arrives.
    const int handed = ::dup(file);
    if (handed < 0)
        return GP_ERROR_IO;
    CameraFile *cameraFile = nullptr;
    // Without a CameraFile nothing else owns the duplicate, so it is closed here.
    if (int result = gp_file_new_from_fd(&cameraFile, handed); result < GP_OK) {
        ::close(handed);
        return result;
    }
    const int result = m_session->use(
        [&](Camera *camera, GPContext *context) {
            return gp_camera_file_get(camera, m_folder.c_str(), m_name.c_str(), GP_FILE_TYPE_NORMAL, cameraFile, context);
        },
        &stop);
    // Frees the CameraFile on success and failure alike; the caller's `file` stays open.
    gp_file_free(cameraFile);
    return result;
}

} // namespace tarvane::devices::gphoto2
