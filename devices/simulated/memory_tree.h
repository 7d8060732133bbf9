#pragma once

#include "devices/simulated/simulated_devices.h"
#include "devices/simulated/storage_tree.h"

#include <mutex>
#include <unordered_map>

namespace tarvane::devices::simulated {

// A tree made in code: folders are implied by file paths (and may be given on their own); children
// are listed in the order they were first named.
class MemoryTree final : public StorageTree {
public:
    MemoryTree(const std::vector<SimulatedFile> &files, const std::vector<std::string> &folders);

    HResult list(const std::string &folder, std::vector<TreeEntry> &children) override;
    HResult facts(const std::string &path, ObjectFacts &facts) override;
    HResult openFile(const std::string &path, std::unique_ptr<ContentReader> &reader) override;
    HResult remove(const std::string &path) override;

private:
    struct Node {
        bool isFolder = false;
        bool deleted = false;
        std::vector<std::string> children; // names, first-named order
        std::shared_ptr<const SimulatedFile> file;
    };
    Node &ensureFolder(const std::string &path);
    Node *find(const std::string &path);

    std::mutex m_mutex;
    std::unordered_map<std::string, Node> m_nodes;
};

} // namespace tarvane::devices::simulated
