/*
 * Polls a fixed list of folders on a timer and reports each change between existing and missing
 * since the last look. The constructor records the starting state; look() compares against it and
 * updates it.
 */
#include "host/hotplug/simulated_folder_watch.h"

namespace tarvane::host {

namespace {

bool present(const std::filesystem::path &folder)
{
    // The error_code overload does not throw: a folder that cannot be examined counts as absent.
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

} // namespace

SimulatedFolderWatch::SimulatedFolderWatch(std::vector<std::filesystem::path> folders, Listener listener)
    : m_folders(std::move(folders))
    , m_listener(std::move(listener))
{
    for (const auto &folder : m_folders)
        m_present.push_back(present(folder));
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { look(); });
    m_timer.start(kInterval);
}

void SimulatedFolderWatch::look()
{
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        const bool now = present(m_folders[i]);
        if (now == m_present[i])
            continue;
        m_present[i] = now;
        m_listener({.kind = now ? protocol::HotplugEvent::Kind::added : protocol::HotplugEvent::Kind::removed,
                    .port = "simulated:" + m_folders[i].string()});
    }
}

} // namespace tarvane::host
