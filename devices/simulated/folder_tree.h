#pragma once

#include "devices/simulated/storage_tree.h"

#include <filesystem>

namespace tarvane::devices::simulated {

// A tree read from a folder on disk as it is at each call. Children are listed by name (byte order);
// both dates of a file are its modification time in local time. Only removal changes the folder.
class FolderTree final : public StorageTree {
public:
    explicit FolderTree(std::filesystem::path root) : m_root(std::move(root)) {}

    HResult list(const std::string &folder, std::vector<TreeEntry> &children) override;
    HResult facts(const std::string &path, ObjectFacts &facts) override;
    HResult openFile(const std::string &path, std::unique_ptr<ContentReader> &reader) override;
    HResult remove(const std::string &path) override;

private:
    std::string nativePath(const std::string &path) const;
    std::filesystem::path m_root;
};

} // namespace tarvane::devices::simulated
