/*
 * Keeps a device's files and folders in a flat map from normalised path to node, where each folder
 * node also lists its children's names. The constructor builds the map; after that the public
 * methods look nodes up under one mutex, and the only change is the deleted flag that remove sets.
 * Readers share ownership of the file they read, so they work without the lock and do not depend
 * on the tree's lifetime.
 */
#include "devices/simulated/memory_tree.h"

#include <algorithm>
#include <cstring>

namespace tarvane::devices::simulated {
namespace {

// "DCIM/100APPLE" gives "DCIM", and a name without a slash gives the empty path, which is the
// root.
std::string parentOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops leading, trailing and doubled slashes, so "/DCIM//100APPLE/" becomes "DCIM/100APPLE". The
// result is the form used as map key; "." and ".." are not treated specially.
std::string normalised(const std::string &path)
{
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            if (!out.empty())
                out.push_back('/');
            out.append(path, start, end - start);
        }
        // After the last piece this is size + 1, which ends the loop.
        start = end + 1;
    }
    return out;
}

class MemoryReader final : public ContentReader {
public:
    explicit MemoryReader(std::shared_ptr<const SimulatedFile> file) : m_file(std::move(file)) {}
    HResult read(void *buffer, std::uint32_t size, std::uint32_t &read) override
    {
        const std::uint64_t total = m_file->contentSize();
        // With 10 bytes in all and 4 already read, a request for 8 gives 6. At the end the count
        // is 0 and the call still succeeds. The offset grows only by such counts, so the
        // subtraction cannot wrap.
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, total - m_offset));
        // Files without bytes of their own get the generated pattern, made for just this range.
        if (m_file->bytes)
            std::memcpy(buffer, m_file->bytes->data() + m_offset, count);
        else
            FillGeneratedContent(m_offset, static_cast<char *>(buffer), count);
        m_offset += count;
        read = count;
        return hr::kOk;
    }

private:
    std::shared_ptr<const SimulatedFile> m_file;
    std::uint64_t m_offset = 0;
};

} // namespace

MemoryTree::MemoryTree(const std::vector<SimulatedFile> &files, const std::vector<std::string> &folders)
{
    // The root has to exist first: ensureFolder climbs from parent to parent, and parentOf an
    // empty path is empty again, so without this node the climb would not end.
    m_nodes[std::string()].isFolder = true;
    for (const auto &folder : folders)
        ensureFolder(normalised(folder));
    for (const auto &file : files) {
        const std::string path = normalised(file.path);
        if (path.empty() || m_nodes.count(path))
            continue; // a second file of the same path is ignored: the first one is the device's
        Node &parent = ensureFolder(parentOf(path));
        parent.children.push_back(nameOf(path));
        Node &node = m_nodes[path];
        node.file = std::make_shared<const SimulatedFile>(file);
    }
}

// Finds the folder or makes it together with its missing ancestors. With only the root present,
// "a/b/c" makes "a", then "a/b", then "a/b/c", each named in its parent once. The reference stays
// valid through later inserts, as unordered_map does not move its elements.
MemoryTree::Node &MemoryTree::ensureFolder(const std::string &path)
{
    auto it = m_nodes.find(path);
    if (it != m_nodes.end())
        return it->second;
    Node &parent = ensureFolder(parentOf(path));
    parent.children.push_back(nameOf(path));
    Node &node = m_nodes[path];
    node.isFolder = true;
    return node;
}

// Treats a deleted node as absent. The caller must hold m_mutex, also while it uses the returned
// pointer.
MemoryTree::Node *MemoryTree::find(const std::string &path)
{
    auto it = m_nodes.find(path);
    return it == m_nodes.end() || it->second.deleted ? nullptr : &it->second;
}

HResult MemoryTree::list(const std::string &folder, std::vector<TreeEntry> &children)
{
    std::lock_guard lock(m_mutex);
    Node *node = find(folder);
    if (!node)
        return hr::kFileNotFound;
    if (!node->isFolder)
        return hr::kInvalidArgument;
    children.clear();
    children.reserve(node->children.size());
    for (const auto &name : node->children) {
        // A deleted file's name is still among its parent's children; this lookup is what keeps it
        // out of the listing. Children of the root have no slash before their name, hence the two
        // ways to build the path.
        const Node *child = find(folder.empty() ? name : folder + '/' + name);
        if (child)
            children.push_back(TreeEntry{name, child->isFolder});
    }
    return hr::kOk;
}

HResult MemoryTree::facts(const std::string &path, ObjectFacts &facts)
{
    std::lock_guard lock(m_mutex);
    const Node *node = find(path);
    if (!node)
        return hr::kFileNotFound;
    facts = ObjectFacts{};
    facts.isFolder = node->isFolder;
    // A folder has no file, so apart from isFolder its facts keep their defaults.
    if (node->file) {
        facts.size = node->file->contentSize();
        facts.reportsSize = node->file->reportsSize;
        facts.created = node->file->created;
        facts.modified = node->file->modified;
        facts.originalFileName = node->file->originalFileName;
    }
    return hr::kOk;
}

HResult MemoryTree::openFile(const std::string &path, std::unique_ptr<ContentReader> &reader)
{
    std::lock_guard lock(m_mutex);
    const Node *node = find(path);
    if (!node)
        return hr::kFileNotFound;
    if (node->isFolder)
        return hr::kInvalidArgument;
    reader = std::make_unique<MemoryReader>(node->file);
    return hr::kOk;
}

HResult MemoryTree::remove(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    Node *node = find(path);
    // The root is answered as not found, before the folder check below.
    if (!node || path.empty())
        return hr::kFileNotFound;
    if (node->isFolder)
        return hr::kInvalidArgument; // only files are deleted
    // The node is marked, not erased, so the names in the parent need no update and the remaining
    // children keep their order.
    node->deleted = true;
    return hr::kOk;
}

} // namespace tarvane::devices::simulated
