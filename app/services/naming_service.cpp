#include "app/services/naming_service.h"

#include "app/services/free_name.h"

namespace tarvane::app {

QString NamingService::fittedName(const QString &fileName)
{
    return app::fittedName(fileName);
}

QCoro::Task<QString> NamingService::nextFreeName(QString takenPath) const
{
    for (quint64 counter = 1;; ++counter) {
        QString candidate = freeNameCandidate(takenPath, counter);
        // Anything at all under a name, even a dangling link, makes it taken.
        if (co_await m_fileSystem.entryAt(candidate) == PathEntry::none)
            co_return candidate;
    }
}

} // namespace tarvane::app
