#pragma once

#include <filesystem>

// Where a backend may keep temporary data while this thread reads an object: the folder of the
// file the object is being copied into, which sits on the disk that will hold the object anyway.
// Empty when no copy named one; backends then use the system's temporary folder.
namespace tarvane::devices {

// Names the folder for the lifetime of the scope on the calling thread; scopes nest.
class ScratchFolderScope {
public:
    explicit ScratchFolderScope(std::filesystem::path folder);
    ~ScratchFolderScope();
    ScratchFolderScope(const ScratchFolderScope &) = delete;
    ScratchFolderScope &operator=(const ScratchFolderScope &) = delete;

private:
    std::filesystem::path m_previous;
};

[[nodiscard]] std::filesystem::path ScratchFolder();

} // namespace tarvane::devices
