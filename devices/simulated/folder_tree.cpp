/*
 * Serves a storage tree straight from a folder on disk, with one system call or a few per request
 * and nothing cached between calls. Each method turns its tree path into a native one through
 * nativePath, asks the system about it and maps errno to an HResult. A file opened here is handed
 * on as a reader that owns the descriptor, so it can be read without further help from the tree.
 */
#include "devices/simulated/folder_tree.h"

#include "devices/ole_date.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvane::devices::simulated {
namespace {

// Gives no date when the time cannot be broken down or does not fit a variant date, so the caller
// simply reports none.
std::optional<PropertyValue> localDate(const timespec &when)
{
    tm local{};
    if (!localtime_r(&when.tv_sec, &local))
        return std::nullopt;
    double variant = 0;
    // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes January
    // 2024. tm_sec may be 60 in a leap second, which is lowered to 59.
    const SystemTime time{static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
                          static_cast<std::uint16_t>(local.tm_mday), static_cast<std::uint16_t>(local.tm_hour),
                          static_cast<std::uint16_t>(local.tm_min), static_cast<std::uint16_t>(std::min(local.tm_sec, 59))};
    if (!SystemTimeToVariantTime(time, variant))
        return std::nullopt;
    return PropertyValue{OleDate{variant}};
}

// Owns the descriptor and closes it once; copying is deleted because two owners would close the
// same number twice.
class FileReader final : public ContentReader {
public:
    explicit FileReader(int fd) : m_fd(fd) {}
    ~FileReader() override { ::close(m_fd); }
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    HResult read(void *buffer, std::uint32_t size, std::uint32_t &read) override
    {
        // Fill the whole request unless the file ends, as a device stream does.
        std::uint32_t total = 0;
        while (total < size) {
            const ssize_t n = ::read(m_fd, static_cast<char *>(buffer) + total, size - total);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Bytes that arrived before the failure are still counted, so the caller knows how
                // much of the buffer is filled.
                read = total;
                return HResultFromErrno(errno);
            }
            if (n == 0)
                break;
            total += static_cast<std::uint32_t>(n);
        }
        read = total;
        return hr::kOk;
    }

private:
    int m_fd;
};

} // namespace

std::string FolderTree::nativePath(const std::string &path) const
{
    // An empty path is the root itself. Other paths must be relative, because joining an absolute
    // one would drop the root.
    return path.empty() ? m_root.string() : (m_root / path).string();
}

HResult FolderTree::list(const std::string &folder, std::vector<TreeEntry> &children)
{
    const std::string base = nativePath(folder);
    DIR *dir = ::opendir(base.c_str());
    if (!dir)
        return HResultFromErrno(errno);
    // Cleared only once the folder is open, so a failed listing leaves the caller's vector as it
    // was.
    children.clear();
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems report no type, and a link's own type says nothing of its target. stat
        // follows the link, so a link to a file is listed as a file.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            // The entry vanished since readdir, or is a link to nothing.
            if (::stat((base + '/' + name).c_str(), &info) != 0)
                continue;
            if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
                continue;
            isFolder = S_ISDIR(info.st_mode);
        } else if (entry->d_type != DT_REG && entry->d_type != DT_DIR) {
            continue; // sockets, devices, pipes are no phone's objects
        }
        children.push_back(TreeEntry{name, isFolder});
    }
    ::closedir(dir);
    // readdir gives no promised order; sorting makes listings repeatable.
    std::sort(children.begin(), children.end(), [](const TreeEntry &a, const TreeEntry &b) { return a.name < b.name; });
    return hr::kOk;
}

HResult FolderTree::facts(const std::string &path, ObjectFacts &facts)
{
    struct stat info {};
    if (::stat(nativePath(path).c_str(), &info) != 0)
        return errno == ENOENT ? hr::kFileNotFound : HResultFromErrno(errno);
    facts = ObjectFacts{};
    facts.isFolder = S_ISDIR(info.st_mode);
    if (!facts.isFolder) {
        facts.size = static_cast<std::uint64_t>(info.st_size);
        facts.created = localDate(info.st_mtim);
        facts.modified = facts.created;
    }
    return hr::kOk;
}

HResult FolderTree::openFile(const std::string &path, std::unique_ptr<ContentReader> &reader)
{
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? hr::kFileNotFound : HResultFromErrno(errno);
    struct stat info {};
    // Opening a folder read-only succeeds, so it has to be refused here. fstat asks about the
    // descriptor already open, not about whatever the path names by now.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return hr::kInvalidArgument;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // From here the reader closes the descriptor; the refusal above has to do it by hand.
    reader = std::make_unique<FileReader>(fd);
    return hr::kOk;
}

HResult FolderTree::remove(const std::string &path)
{
    if (path.empty())
        return hr::kInvalidArgument;
    const std::string native = nativePath(path);
    struct stat info {};
    // lstat looks at a link itself, which is also what unlink removes; the target stays.
    if (::lstat(native.c_str(), &info) != 0)
        return errno == ENOENT ? hr::kFileNotFound : HResultFromErrno(errno);
    if (S_ISDIR(info.st_mode))
        return hr::kInvalidArgument; // only files are deleted
    // The file may have gone since lstat, so ENOENT is mapped here as well.
    if (::unlink(native.c_str()) != 0)
        return errno == ENOENT ? hr::kFileNotFound : HResultFromErrno(errno);
    return hr::kOk;
}

} // namespace tarvane::devices::simulated
