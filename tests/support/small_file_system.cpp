/*
 * Mounts a tmpfs of limited size with the mount tool and unmounts it on destruction, with an empty
 * m_failure standing for a mount that was made.
 */
#include "support/small_file_system.h"

#include <QDir>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace tarvane::test {

SmallFileSystem::SmallFileSystem(QString folder, const QString &size, const QString &options)
    : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
    QProcess mount;
    // Size "2m" with options ",nr_inodes=32" becomes "size=2m,nr_inodes=32", hence the comma that
    // options begin with.
    mount.start(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size="_s + size + options, u"tmpfs"_s, m_folder});
    if (!mount.waitForFinished(20000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
        m_failure = u"a %1 file system cannot be mounted here (needs root): %2"_s.arg(
            size, QString::fromLocal8Bit(mount.readAllStandardError()).trimmed());
    }
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted())
        QProcess::execute(u"umount"_s, {m_folder});
}

} // namespace tarvane::test
