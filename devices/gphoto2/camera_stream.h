#pragma once

#include "devices/device_backend.h"
#include "devices/gphoto2/camera_session.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tarvane::devices::gphoto2 {

// The data of one camera file, read from its start. Reads in pieces through the driver's partial
// reads where it offers them; where it refuses them the first read downloads the file once into an
// unnamed temporary file in `scratchFolder` (the system's temporary folder when empty) and later
// reads come from there. The file never sits in memory whole, and the temporary file is removed
// from its folder as soon as it is made, so it vanishes with the stream even after a crash.
class CameraObjectStream final : public ObjectStream {
public:
    CameraObjectStream(std::shared_ptr<CameraSession> session, std::string folder, std::string name,
                       std::optional<std::uint64_t> size, std::filesystem::path scratchFolder);
    ~CameraObjectStream() override;
    CameraObjectStream(const CameraObjectStream &) = delete;
    CameraObjectStream &operator=(const CameraObjectStream &) = delete;

    HResult Read(void *buffer, std::uint32_t size, std::uint32_t &read) override;

private:
    enum class Source { Undecided, PartialReads, Download };
    int readPart(void *buffer, std::uint32_t size, std::uint32_t &read);
    HResult download();
    HResult readDownloaded(void *buffer, std::uint32_t size, std::uint32_t &read);

    std::shared_ptr<CameraSession> m_session;
    std::string m_folder;
    std::string m_name;
    std::optional<std::uint64_t> m_size;
    std::filesystem::path m_scratchFolder;
    Source m_source = Source::Undecided;
    std::uint64_t m_offset = 0;
    int m_download = -1;
};

} // namespace tarvane::devices::gphoto2
