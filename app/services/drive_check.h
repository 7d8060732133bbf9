#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>

// Whether a destination's drive is there: a folder on a USB drive that is not plugged in must never be made on the
// system disk below the empty mount point, where the user would believe the photos are on the drive.
namespace tarvane::app {

// Where the system says what is mounted, and what is meant to be.
struct MountSources {
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString fstab = QStringLiteral("/etc/fstab");
};

// The mount points of a mountinfo table (its fifth field, with "\040" and the like unescaped).
[[nodiscard]] QStringList mountedPoints(const QByteArray &mountInfo);
// The mount points an fstab names, except "/" and entries that mount nothing at a folder (swap, "none").
[[nodiscard]] QStringList fstabPoints(const QByteArray &fstab);
// The longest of the mount points that holds the path ("/" when none other does).
[[nodiscard]] QString mountPointOf(const QString &path, const QStringList &mounted);

// The drive a path needs, when it is not mounted: the path lies at or below a mount point that fstab names, or
// below the folders where the desktop mounts removable drives (/media/<user>/<drive>, /run/media/<user>/<drive>),
// and nothing is mounted there. None when the path's drive is mounted, or the path needs no particular drive.
[[nodiscard]] std::optional<QString> missingDrive(const QString &path, const QStringList &mounted, const QStringList &expected);

// "The drive for /media/anna/Photos is not connected."
[[nodiscard]] QString driveNotConnectedText(const QString &destination);

// Follows destinations from one look to the next: a destination once seen on a drive of its own (any mount
// point other than "/") needs that drive from then on, wherever it is mounted from. Safe to use from any thread.
class DriveCheck
{
public:
    explicit DriveCheck(MountSources sources = {});

    // Reads the tables from elsewhere from now on (a test's fixtures).
    void setSources(MountSources sources);

    // Why the destination's drive cannot be used now, or none. Reads the mount tables; a table that cannot be read
    // counts as empty (nothing is refused for it). Remembers the drive of a destination that exists.
    [[nodiscard]] std::optional<QString> problem(const QString &destination);

private:
    MountSources m_sources;
    std::mutex m_mutex;
    std::map<QString, QString> m_seenOn; // destination -> mount point it was seen on
};

} // namespace tarvane::app
