#include "app/models/phone_path.h"

#include <QStringList>

namespace tarvane::app {

using namespace Qt::StringLiterals;

QString phonePath(const QString &devicePath)
{
    // The first part is the storage ("Internal Storage"): a user sees the folders below it.
    const QStringList parts = devicePath.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() <= 1)
        return u"the phone's storage"_s;
    return parts.sliced(1).join(u'/');
}

} // namespace tarvane::app
