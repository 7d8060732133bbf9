/*
 * Keeps one folder per thread: a scope swaps its own in and puts the previous one back, so scopes
 * must end in reverse order.
 */
#include "devices/scratch_folder.h"

#include <utility>

namespace tarvane::devices {
namespace {
thread_local std::filesystem::path t_scratchFolder;
}

ScratchFolderScope::ScratchFolderScope(std::filesystem::path folder)
    : m_previous(std::exchange(t_scratchFolder, std::move(folder)))
{
}

ScratchFolderScope::~ScratchFolderScope() { t_scratchFolder = std::move(m_previous); }

std::filesystem::path ScratchFolder() { return t_scratchFolder; }

} // namespace tarvane::devices
