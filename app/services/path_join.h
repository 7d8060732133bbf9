#pragma once

#include <QString>
#include <QStringList>

namespace tarvane::app {

// folder + "/" + each segment, without doubling a separator the folder already ends with.
// No segment is interpreted: callers pass single names that they have already made safe.
[[nodiscard]] inline QString joinPath(QString folder, const QStringList &segments)
{
    for (const QString &segment : segments) {
        if (!folder.endsWith(u'/'))
            folder += u'/';
        folder += segment;
    }
    return folder;
}

[[nodiscard]] inline QString joinPath(const QString &folder, const QString &name)
{
    return joinPath(folder, QStringList{name});
}

} // namespace tarvane::app
