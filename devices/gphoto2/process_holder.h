#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvane::devices::gphoto2 {

struct ProcessHolder {
    std::int64_t pid = 0;
    std::string program; // the name the system keeps for it (procRoot/<pid>/comm)

    friend bool operator==(const ProcessHolder &, const ProcessHolder &) = default;
};

// The process, other than this one, that has `file` open: the lowest process id among those whose open files
// (procRoot/<pid>/fd) include it. Only processes this user may look into are found. None when there is none,
// or when `file` does not exist.
[[nodiscard]] std::optional<ProcessHolder> ProcessHoldingFile(const std::filesystem::path &file,
                                                              const std::filesystem::path &procRoot = "/proc");

} // namespace tarvane::devices::gphoto2
