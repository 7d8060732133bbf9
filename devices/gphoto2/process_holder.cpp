/*
 * Finds which other process has a file open by walking the process folders and comparing the
 * targets of their descriptor links with the file's resolved path. Processes come and go during
 * the walk, so entries that cannot be read are passed over.
 */
#include "devices/gphoto2/process_holder.h"

#include <charconv>
#include <fstream>

#include <unistd.h>

namespace tarvane::devices::gphoto2 {
namespace {

namespace fs = std::filesystem;

// The whole name must be a positive number: "123" gives 123, while "self", "12a" and "0" give
// nothing.
std::optional<std::int64_t> pidOf(const std::string &name)
{
    std::int64_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

// Links are compared as text, never followed: following one could wait on a stalled network or FUSE file.
bool hasOpen(const fs::path &fdFolder, const fs::path &file)
{
    // A folder that cannot be opened sets `error`, so the loop never starts and the answer is
    // false.
    std::error_code error;
    for (fs::directory_iterator it(fdFolder, error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        // A descriptor closed since the listing fails to read; that skips one link and does not
        // end the search.
        if (fs::read_symlink(it->path(), unreadable) == file && !unreadable)
            return true;
    }
    return false;
}

std::string programOf(const fs::path &processFolder)
{
    std::ifstream in(processFolder / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace

std::optional<ProcessHolder> ProcessHoldingFile(const fs::path &file, const fs::path &procRoot)
{
    std::error_code error;
    // Link targets are compared as text, so the file must first be turned into an absolute path
    // free of links.
    const fs::path target = fs::canonical(file, error);
    if (error)
        return std::nullopt;
    const std::int64_t self = ::getpid();
    std::optional<ProcessHolder> found;
    for (fs::directory_iterator it(procRoot, error), end; !error && it != end; it.increment(error)) {
        const std::optional<std::int64_t> pid = pidOf(it->path().filename().string());
        // Folder order is not relied on: with 40 found, 75 is skipped unread, while 12 is still
        // examined and may replace it.
        if (!pid || *pid == self || (found && found->pid < *pid))
            continue;
        if (hasOpen(it->path() / "fd", target))
            found = ProcessHolder{*pid, programOf(it->path())};
    }
    return found;
}

} // namespace tarvane::devices::gphoto2
