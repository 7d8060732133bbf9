#pragma once

#include "devices/device_backend.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tarvane::devices::gphoto2 {

// Where a stream's bytes come from: one camera file (camera_object_source.h), or a stand-in.
class ObjectSource {
public:
    virtual ~ObjectSource() = default;
    // Up to `size` bytes from `offset` into `buffer`; `size` gets the count. libgphoto2's result:
    // GP_ERROR_NOT_SUPPORTED when the driver cannot read this object in pieces.
    [[nodiscard]] virtual int readPart(std::uint64_t offset, char *buffer, std::uint64_t &size) = 0;
    // The whole object appended to `file` as it arrives (the descriptor stays open); gives up with
    // GP_ERROR_CANCEL soon after `stop` is set.
    [[nodiscard]] virtual int download(int file, const std::atomic_bool &stop) = 0;
};

// The data of one camera file, read from its start and always to the end of what the device sends:
// the size it reported is no limit, as devices report 4 GiB and larger files as 4 GiB - 1, 0, or
// the size modulo 4 GiB. Reads in pieces where the driver offers it for this file; otherwise the
// file is downloaded in the background into an unnamed temporary file in `scratchFolder` (the
// system's temporary folder when empty) and each read hands over what has arrived, so a copy shows
// progress and can stop: destroying the stream stops the download. The file never sits in memory
// whole, and its temporary file vanishes with the stream even after a crash.
class CameraObjectStream final : public ObjectStream {
public:
    // libgphoto2's size field is 32 bits wide: this value stands for "4 GiB or more".
    static constexpr std::uint64_t kTooLargeToReport = 0xFFFFFFFFu;

    CameraObjectStream(std::unique_ptr<ObjectSource> source, std::optional<std::uint64_t> reportedSize,
                       std::filesystem::path scratchFolder);
    ~CameraObjectStream() override;
    CameraObjectStream(const CameraObjectStream &) = delete;
    CameraObjectStream &operator=(const CameraObjectStream &) = delete;

    HResult Read(void *buffer, std::uint32_t size, std::uint32_t &read) override;
    // True once a whole-object download has succeeded: the rest is read from the scratch file.
    [[nodiscard]] bool DeviceFinished() const override;

private:
    enum class Source { Undecided, PartialReads, Download };
    int readPart(void *buffer, std::uint32_t size, std::uint32_t &read);
    HResult startDownload();
    HResult readDownloaded(void *buffer, std::uint32_t size, std::uint32_t &read);
    HResult ended(std::uint32_t read) const;

    std::unique_ptr<ObjectSource> m_source;
    std::optional<std::uint64_t> m_reportedSize;
    std::filesystem::path m_scratchFolder;
    Source m_kind = Source::Undecided;
    std::uint64_t m_offset = 0;

    int m_download = -1;
    std::thread m_downloader;
    std::atomic_bool m_stop = false;
    mutable std::mutex m_mutex; // guards the two below
    std::condition_variable m_downloaded;
    std::optional<int> m_downloadResult;
};

} // namespace tarvane::devices::gphoto2
