#include "app/models/phone_path.h"

#include <QStringList>

namespace tarvane::app {

using namespace Qt::StringLiterals;

QString phonePath(const QString &devicePath)
{
    // The first part is the storage ("Internal Storage"): a user sees the folders below it.
    QStringList parts = devicePath.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() <= 1)
        return u"the phone's storage"_s;
    parts.removeFirst();
    // A file the phone gave no name for is named by its object id, which means nothing to a user.
    if (parts.last().startsWith(u"(object "_s)) {
        parts.removeLast();
        return parts.isEmpty() ? u"a file in the phone's storage"_s : u"a file in "_s + parts.join(u'/');
    }
    return parts.join(u'/');
}

} // namespace tarvane::app
