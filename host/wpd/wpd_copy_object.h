#pragma once

#include "host/wpd/wpd_operations.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The parts of a copy that a test replaces: where the staging file is written, the clock that
// throttles progress, and how long a copy waits before it reads a stalled device again.
namespace tarvane::wpd {

inline constexpr std::uint32_t kMinCopyBuffer = 64 * 1024;
inline constexpr std::uint32_t kMaxCopyBuffer = 4 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kProgressInterval{100};
// A copy whose device did not answer in time or whose transfer broke (IsTransientDeviceFailure) is tried
// again after each of these waits in turn, on the device opened anew and from the object's beginning;
// once they are used up, the file fails. A cancel ends a wait at once.
inline constexpr std::array<std::chrono::milliseconds, 3> kRetryWaits{std::chrono::milliseconds(500),
                                                                      std::chrono::milliseconds(1000),
                                                                      std::chrono::milliseconds(2000)};

// One staging file being written. Each call returns 0 or the errno of its failure.
class StagingFileWriter {
public:
    virtual ~StagingFileWriter() = default;
    // Creates the file; fails when anything (a file, a link) is at the path already.
    [[nodiscard]] virtual int create(const std::string &path) = 0;
    // Writes all bytes or fails.
    [[nodiscard]] virtual int write(const char *data, std::size_t size) = 0;
    // Empties the file: the next write is its first byte again.
    [[nodiscard]] virtual int restart() = 0;
    // Makes the written bytes durable, then drops them from the page cache, so that whoever reads the
    // file next reads what the disk holds, not what this process handed to the kernel.
    [[nodiscard]] virtual int flush() = 0;
    virtual void close() = 0;
    virtual void remove(const std::string &path) = 0;
};

// The staging file on the real file system.
[[nodiscard]] std::unique_ptr<StagingFileWriter> MakeFileSystemWriter();

struct WpdCopyEnvironment {
    std::function<std::unique_ptr<StagingFileWriter>()> makeWriter = MakeFileSystemWriter;
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::vector<std::chrono::milliseconds> retryWaits{kRetryWaits.begin(), kRetryWaits.end()};
};

// WpdCopyObject with a chosen file system, clock and retry waits.
[[nodiscard]] protocol::WpdCopyResult WpdCopyObjectWith(const std::string &deviceId, const std::string &objectId,
                                                        const std::string &tempPath, const WpdProgressCallback &progress,
                                                        const std::atomic_bool &cancelFlag,
                                                        const std::function<void()> &deviceDone,
                                                        const WpdCopyEnvironment &environment);

} // namespace tarvane::wpd
