#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tarvane::app {

// Calls back on the UI thread whenever something is mounted or unmounted: the kernel marks the mount table
// "changed" for poll(2), so a drive plugged in or pulled out is noticed without looking now and then. Does nothing
// where the table cannot be opened.
class MountWatch
{
public:
    explicit MountWatch(std::function<void()> changed, const QString &mountTable = QStringLiteral("/proc/self/mountinfo"));
    ~MountWatch();
    MountWatch(const MountWatch &) = delete;
    MountWatch &operator=(const MountWatch &) = delete;

    // Whether the table could be opened and is followed.
    [[nodiscard]] bool watching() const { return m_notifier != nullptr; }

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tarvane::app
