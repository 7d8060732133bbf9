#pragma once

#include <QString>

namespace tarvane::app {

// The name a file takes when its own is taken: the counter before the extension.
// ("/p/IMG_0001.HEIC", 2) -> "/p/IMG_0001_2.HEIC"; the extension runs from the last "." of the file name, and a
// leading dot alone is no extension (".hidden" -> ".hidden_1", "archive.tar.gz" -> "archive.tar_1.gz").
[[nodiscard]] inline QString freeNameCandidate(const QString &takenPath, quint64 counter)
{
    const qsizetype nameStart = takenPath.lastIndexOf(u'/') + 1;
    const qsizetype dot = takenPath.lastIndexOf(u'.');
    const bool hasExtension = dot > nameStart;
    const QString stem = hasExtension ? takenPath.left(dot) : takenPath;
    const QString extension = hasExtension ? takenPath.mid(dot) : QString();
    return stem + u'_' + QString::number(counter) + extension;
}

} // namespace tarvane::app
