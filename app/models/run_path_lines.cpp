/*
 * Shortens the log and checksum paths by comparing folders as cleaned text, with the named folder
 * and with each other.
 */
#include "app/models/run_path_lines.h"

#include <QDir>
#include <QFileInfo>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

QString folderOf(const QString &path)
{
    // Links are not resolved, so two routes to one folder compare as different.
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

} // namespace

RunPathLines runPathLines(const std::optional<QString> &logPath, const std::optional<QString> &checksumsPath,
                          const std::optional<QString> &namedFolder)
{
    // Cleaned but not made absolute, so only an absolute folder can match; a trailing slash makes
    // no difference.
    const std::optional<QString> named = namedFolder ? std::optional(QDir::cleanPath(*namedFolder)) : std::nullopt;
    RunPathLines lines;
    if (logPath) {
        const bool inNamed = named && folderOf(*logPath) == *named;
        lines.log = u"Log: "_s + (inNamed ? QFileInfo(*logPath).fileName() + u", in the destination folder"_s : *logPath);
    }
    if (checksumsPath) {
        const QString folder = folderOf(*checksumsPath);
        const QString name = QFileInfo(*checksumsPath).fileName();
        // Tested before the named folder: when both files are in the destination, the checksum
        // line says "beside the log".
        if (logPath && folder == folderOf(*logPath))
            lines.checksums = u"Checksums: "_s + name + u", beside the log"_s;
        else if (named && folder == *named)
            lines.checksums = u"Checksums: "_s + name + u", in the destination folder"_s;
        else
            lines.checksums = u"Checksums: "_s + *checksumsPath;
    }
    return lines;
}

} // namespace tarvane::app
