#pragma once

#include "protocol/wpd_records.h"

#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

namespace tarvane::host {

// The simulated phones' own hot-plug: a fixture folder is plugged in while it exists, and no USB event tells
// of it, so the folders are looked at every kInterval (a stat each) and a folder that appeared or went away
// is announced as "added" or "removed" with port "simulated:<folder>". Folders present when the watch starts
// are not announced: the first device search finds them.
class SimulatedFolderWatch
{
public:
    using Listener = std::function<void(const protocol::HotplugEvent &event)>;

    static constexpr std::chrono::milliseconds kInterval{500};

    SimulatedFolderWatch(std::vector<std::filesystem::path> folders, Listener listener);

private:
    void look();

    std::vector<std::filesystem::path> m_folders;
    std::vector<bool> m_present; // per folder, at the last look
    Listener m_listener;
    QTimer m_timer;
};

} // namespace tarvane::host
