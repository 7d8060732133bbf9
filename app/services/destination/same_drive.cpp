/*
 * Two paths share a drive when the nearest existing folder of each gives the same st_dev, so paths
 * not made yet can be compared too.
 */
#include "app/services/destination/same_drive.h"

#include <QDir>
#include <QFile>

#include <optional>

#include <sys/stat.h>

namespace tarvane::app {

namespace {

// The device of the path's nearest existing folder, walking up from the path itself.
std::optional<dev_t> deviceOf(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    for (;;) {
        struct stat info {};
        // Any failure of stat moves the walk up: for "/mnt/usb/new/sub" with only "/mnt/usb"
        // there, the third look answers.
        if (::stat(QFile::encodeName(at).constData(), &info) == 0)
            return info.st_dev;
        const QString parent = QDir::cleanPath(at + QStringLiteral("/.."));
        if (parent == at)
            return std::nullopt;
        at = parent;
    }
}

} // namespace

bool onSameDrive(const QString &first, const QString &second)
{
    const std::optional<dev_t> one = deviceOf(first);
    const std::optional<dev_t> two = deviceOf(second);
    return one && two && *one == *two;
}

} // namespace tarvane::app
