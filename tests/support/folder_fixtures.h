#pragma once

// Folders as tests need them around a destination: one that another transfer holds, and a drive that is not plugged
// in.

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvane::test {

// A folder held as another transfer holds its destination (made when missing, locked exclusively) for as long as
// this lives.
class HeldFolder
{
public:
    explicit HeldFolder(const QString &path)
    {
        QDir().mkpath(path);
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    [[nodiscard]] bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// A drive that is not plugged in: the empty folder it is mounted on (below root, named "drive") and an fstab that
// names it, as a USB drive's line reads, for a drive check to read instead of the system's.
struct UnpluggedDrive {
    QString mountPoint;
    QString fstab; // empty when it could not be written
};

inline UnpluggedDrive unpluggedDrive(const QString &root)
{
    UnpluggedDrive drive{.mountPoint = root + QStringLiteral("/drive"), .fstab = root + QStringLiteral("/fstab")};
    QFile fstab(drive.fstab);
    if (!QDir().mkpath(drive.mountPoint) || !fstab.open(QIODevice::WriteOnly)
        || fstab.write("LABEL=Drive " + QFile::encodeName(drive.mountPoint) + " ext4 noauto,nofail 0 2\n") < 0)
        drive.fstab.clear();
    return drive;
}

} // namespace tarvane::test
