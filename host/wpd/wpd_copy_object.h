#pragma once

#include "host/wpd/wpd_operations.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The parts of a copy that a test replaces: where the staging file is written, and the clock that
// throttles progress.
namespace tarvane::wpd {

inline constexpr std::uint32_t kMinCopyBuffer = 64 * 1024;
inline constexpr std::uint32_t kMaxCopyBuffer = 4 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kProgressInterval{100};

// One staging file being written. Each call returns 0 or the errno of its failure.
class StagingFileWriter {
public:
    virtual ~StagingFileWriter() = default;
    // Creates the file; fails when anything (a file, a link) is at the path already.
    [[nodiscard]] virtual int create(const std::string &path) = 0;
    // Writes all bytes or fails.
    [[nodiscard]] virtual int write(const char *data, std::size_t size) = 0;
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
};

// WpdCopyObject with a chosen file system and clock.
[[nodiscard]] protocol::WpdCopyResult WpdCopyObjectWith(const std::string &deviceId, const std::string &objectId,
                                                        const std::string &tempPath, const WpdProgressCallback &progress,
                                                        const std::atomic_bool &cancelFlag,
                                                        const std::function<void()> &deviceDone,
                                                        const WpdCopyEnvironment &environment);

} // namespace tarvane::wpd
