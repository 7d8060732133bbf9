#include "app/services/mount_watch.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace tarvane::app {

MountWatch::MountWatch(std::function<void()> changed, const QString &mountTable)
{
    m_fd = ::open(QFile::encodeName(mountTable).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // The table is always readable; a change shows as an exceptional condition (POLLPRI), reset by the poll itself.
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [changed = std::move(changed)] { changed(); });
}

MountWatch::~MountWatch()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace tarvane::app
