/*
 * Binds one folder and file name to a camera session, giving a stream its bytes without the stream
 * knowing libgphoto2.
 */
#pragma once

#include "devices/gphoto2/camera_session.h"
#include "devices/gphoto2/camera_stream.h"

#include <memory>
#include <string>

namespace tarvane::devices::gphoto2 {

// One file of a started camera, read through libgphoto2.
class CameraObjectSource final : public ObjectSource {
public:
    CameraObjectSource(std::shared_ptr<CameraSession> session, std::string folder, std::string name)
        : m_session(std::move(session)), m_folder(std::move(folder)), m_name(std::move(name)) {}

    int readPart(std::uint64_t offset, char *buffer, std::uint64_t &size) override;
    int download(int file, const std::atomic_bool &stop) override;

private:
    // Shared ownership: the camera cannot be ended while this source still exists.
    std::shared_ptr<CameraSession> m_session;
    std::string m_folder;
    std::string m_name;
};

} // namespace tarvane::devices::gphoto2
