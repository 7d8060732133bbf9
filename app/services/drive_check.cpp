/*
 * Decides whether a destination folder lies on a drive that is not mounted now.
 * DriveCheck::problem reads both tables afresh, adds to the fstab points the mount point where
 * this destination was last seen, and passes both lists to missingDrive. That tries the expected
 * points first and the removable-drive folders only afterwards. Paths and mount points are cleaned
 * before they are compared, so plain string comparison is enough. The remembered points live as
 * long as the DriveCheck object, and one mutex guards them and the sources.
 */
#include "app/services/drive_check.h"

#include "app/services/mount_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString clean(const QString &path)
{
    return QDir::cleanPath(path);
}

// Whether path is folder or lies below it.
bool atOrBelow(const QString &path, const QString &folder)
{
    // Appending a slash to "/" would give "//", which no cleaned path starts with.
    if (folder == u"/"_s)
        return path.startsWith(u'/');
    // The added slash keeps /media/anna/Photos2 from counting as below /media/anna/Photos.
    return path == folder || path.startsWith(folder + u'/');
}

// The drive a path below /media/<user>/<drive> or /run/media/<user>/<drive> needs, when nothing is mounted there:
// neither at the drive's folder nor at the one above it (/media/usb0, where some systems mount drives directly).
std::optional<QString> missingRemovable(const QString &path, const QStringList &mounted)
{
    for (const QString &root : {u"/media/"_s, u"/run/media/"_s}) {
        if (!path.startsWith(root))
            continue;
        const QStringList parts = path.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
        if (parts.size() < 2)
            return std::nullopt;
        // With only "/" mounted, /media/anna/Photos/2024 yields /media/anna/Photos; with
        // /media/anna mounted it yields none.
        if (atOrBelow(mountPointOf(path, mounted), root + parts[0]))
            return std::nullopt;
        return root + parts[0] + u'/' + parts[1];
    }
    return std::nullopt;
}

} // namespace

QStringList mountedPoints(const QByteArray &mountInfo)
{
    QStringList points;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Unescaped only after the split, since an escaped space would otherwise break the field
        // in two.
        if (fields.size() >= 5)
            points << clean(unescapedMountField(fields[4]));
    }
    return points;
}

QStringList fstabPoints(const QByteArray &fstab)
{
    QStringList points;
    for (const QByteArray &line : fstab.split('\n')) {
        const QByteArray entry = line.simplified();
        if (entry.isEmpty() || entry.startsWith('#'))
            continue;
        const QList<QByteArray> fields = entry.split(' ');
        if (fields.size() < 3 || !fields[1].startsWith('/'))
            continue;
        const QString point = clean(unescapedMountField(fields[1]));
        if (point != u"/"_s && fields[2] != "swap")
            points << point;
    }
    return points;
}

QString mountPointOf(const QString &path, const QStringList &mounted)
{
    const QString at = clean(path);
    QString best = u"/"_s;
    for (const QString &point : mounted) {
        if (atOrBelow(at, point) && point.size() > best.size())
            best = point;
    }
    return best;
}

std::optional<QString> missingDrive(const QString &path, const QStringList &mounted, const QStringList &expected)
{
    const QString at = clean(path);
    for (const QString &point : expected) {
        // The point itself must be in the table; a mount above it, such as "/", does not count.
        if (atOrBelow(at, point) && !mounted.contains(point))
            return point;
    }
    return missingRemovable(at, mounted);
}

QString driveNotConnectedText(const QString &destination)
{
    return u"The drive for %1 is not connected."_s.arg(destination);
}

DriveCheck::DriveCheck(MountSources sources)
    : m_sources(std::move(sources))
{
}

void DriveCheck::setSources(MountSources sources)
{
    const std::lock_guard lock(m_mutex);
    m_sources = std::move(sources);
}

std::optional<QString> DriveCheck::problem(const QString &destination)
{
    const std::lock_guard lock(m_mutex);
    const QStringList mounted = mountedPoints(readAll(m_sources.mountInfo));
    QStringList expected = fstabPoints(readAll(m_sources.fstab));
    const QString path = clean(destination);
    // Without this, every expected point would look unmounted.
    if (mounted.isEmpty())
        return std::nullopt; // no mount table to judge by
    if (QFileInfo(path).isDir()) {
        const QString point = mountPointOf(path, mounted);
        // A folder found on "/" leaves an earlier entry in place, so a folder left below an empty
        // mount point does not make the destination forget its drive.
        if (point != u"/"_s)
            m_seenOn[path] = point;
    }
    if (const auto seen = m_seenOn.find(path); seen != m_seenOn.end())
        expected << seen->second;
    if (missingDrive(path, mounted, expected))
        return driveNotConnectedText(destination);
    return std::nullopt;
}

} // namespace tarvane::app
