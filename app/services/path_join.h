#pragma once

#include <QString>
#include <QStringList>

namespace tarvane::app {

// folder + "/" + each segment, without doubling a separator the folder already ends with.
// No segment is interpreted: callers pass single names that they have already made safe.
// The text is allocated at its exact length: a run keeps one such path for each file it placed, and growing it a
// segment at a time would leave most of them with room they never use.
[[nodiscard]] inline QString joinPath(const QString &folder, const QStringList &segments)
{
    qsizetype length = folder.size();
    bool endsWithSlash = folder.endsWith(u'/');
    for (const QString &segment : segments) {
        length += (endsWithSlash ? 0 : 1) + segment.size();
        // An empty segment leaves the separator just added (or already there) at the end.
        endsWithSlash = segment.isEmpty() || segment.endsWith(u'/');
    }
    if (length == folder.size())
        return folder;
    QString path;
    path.reserve(length);
    path += folder;
    for (const QString &segment : segments) {
        if (!path.endsWith(u'/'))
            path += u'/';
        path += segment;
    }
    return path;
}

[[nodiscard]] inline QString joinPath(const QString &folder, const QString &name)
{
    return joinPath(folder, QStringList{name});
}

} // namespace tarvane::app
