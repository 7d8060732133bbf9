#include "app/services/naming_service.h"

using namespace Qt::StringLiterals;

namespace tarvane::app {

QCoro::Task<QString> NamingService::nextFreeName(QString takenPath) const
{
    const qsizetype nameStart = takenPath.lastIndexOf(u'/') + 1;
    const qsizetype dot = takenPath.lastIndexOf(u'.');
    const bool hasExtension = dot > nameStart;
    const QString stem = hasExtension ? takenPath.left(dot) : takenPath;
    const QString extension = hasExtension ? takenPath.mid(dot) : QString();

    for (quint64 counter = 1;; ++counter) {
        QString candidate = stem + u'_' + QString::number(counter) + extension;
        // Anything at all under a name, even a dangling link, makes it taken.
        if (co_await m_fileSystem.entryAt(candidate) == PathEntry::none)
            co_return candidate;
    }
}

} // namespace tarvane::app
