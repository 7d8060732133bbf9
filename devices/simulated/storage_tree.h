#pragma once

#include "devices/hresult.h"
#include "devices/property_values.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The object tree behind a simulated device: in memory (devices made in code) or a folder on disk
// (fixtures). Paths are relative, '/'-separated, "" being the tree's top.
namespace tarvane::devices::simulated {

struct TreeEntry {
    std::string name;
    bool isFolder = false;
};

struct ObjectFacts {
    bool isFolder = false;
    std::uint64_t size = 0;
    bool reportsSize = true;
    std::optional<PropertyValue> created;
    std::optional<PropertyValue> modified;
    std::optional<std::string> originalFileName;
};

class ContentReader {
public:
    virtual ~ContentReader() = default;
    // Fills up to `size` bytes; 0 at the end.
    [[nodiscard]] virtual HResult read(void *buffer, std::uint32_t size, std::uint32_t &read) = 0;
};

class StorageTree {
public:
    virtual ~StorageTree() = default;
    [[nodiscard]] virtual HResult list(const std::string &folder, std::vector<TreeEntry> &children) = 0;
    [[nodiscard]] virtual HResult facts(const std::string &path, ObjectFacts &facts) = 0;
    [[nodiscard]] virtual HResult openFile(const std::string &path, std::unique_ptr<ContentReader> &reader) = 0;
    [[nodiscard]] virtual HResult remove(const std::string &path) = 0;
};

// Fills `size` bytes of GeneratedContent starting at `offset`.
void FillGeneratedContent(std::uint64_t offset, char *buffer, std::size_t size);

} // namespace tarvane::devices::simulated
