/*
 * Builds a file system inside an image file with command-line tools and mounts it over a folder
 * through FUSE. The constructor sizes the image, formats it, attaches a loop device for exFAT and
 * mounts, and each later step runs only while m_failure is still empty, so the first failure is
 * the one kept. Remounting reuses the same image, so the files survive it.
 */
#include "support/fuse_drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace tarvane::test {

namespace {

// Runs a tool; empty when it succeeded, else what it said.
QString run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started ends up here as well; it has printed nothing, so
    // errorString() supplies the reason.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput()).trimmed();
        return u"%1 %2 failed: %3"_s.arg(program, arguments.join(u' '), said.isEmpty() ? process.errorString() : said);
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return {};
}

} // namespace

FuseDrive::FuseDrive(Format format, QString image, QString mountPoint, const QString &size)
    : m_format(format)
    , m_image(std::move(image))
    , m_mountPoint(std::move(mountPoint))
{
    if (!QFileInfo::exists(u"/dev/fuse"_s)) {
        m_why = u"/dev/fuse is missing: no FUSE file system can be mounted here"_s;
        return;
    }
    m_available = true;
    QDir().mkpath(m_mountPoint);
    QDir().mkpath(QFileInfo(m_image).path());
    m_failure = run(u"truncate"_s, {u"-s"_s, size, m_image});
    if (m_failure.isEmpty()) {
        switch (format) {
        case Format::exfat:
            m_failure = run(u"mkfs.exfat"_s, {m_image});
            break;
        case Format::ntfs:
            // -F makes mkntfs accept a plain file, which is not a block device; -Q skips zeroing
            // the volume and looking for bad sectors.
            m_failure = run(u"mkntfs"_s, {u"-F"_s, u"-Q"_s, u"-q"_s, m_image});
            break;
        }
    }
    // exfat-fuse run by root mounts a block device only: the image goes through a loop device.
    if (m_failure.isEmpty() && format == Format::exfat)
        m_failure = run(u"losetup"_s, {u"--find"_s, u"--show"_s, m_image}, &m_loopDevice);
    if (m_failure.isEmpty())
        mount();
}

FuseDrive::~FuseDrive()
{
    // Each layer rests on the next: the mount uses the loop device, which uses the image, so they
    // go in that order.
    unmount();
    if (!m_loopDevice.isEmpty())
        run(u"losetup"_s, {u"-d"_s, m_loopDevice});
    QFile::remove(m_image);
}

bool FuseDrive::mount()
{
    switch (m_format) {
    case Format::exfat:
        m_failure = run(u"mount.exfat-fuse"_s, {u"-o"_s, u"noatime"_s, m_loopDevice, m_mountPoint});
        break;
    case Format::ntfs:
        m_failure = run(u"ntfs-3g"_s, {m_image, m_mountPoint});
        break;
    }
    // m_failure was just overwritten, so after a remount it tells of the latest mount only.
    m_mounted = m_failure.isEmpty();
    return m_mounted;
}

void FuseDrive::unmount()
{
    if (!m_mounted)
        return;
    // A file system still busy a moment after the last program let go is asked again, then detached lazily.
    bool done = false;
    // Twenty tries with 0.1 s between them give about two seconds, plus the time umount itself
    // takes.
    for (int attempt = 0; attempt < 20 && !done; ++attempt) {
        done = run(u"umount"_s, {m_mountPoint}).isEmpty();
        if (!done)
            QProcess::execute(u"sleep"_s, {u"0.1"_s});
    }
    if (!done)
        run(u"umount"_s, {u"-l"_s, m_mountPoint});
    m_mounted = false;
}

bool FuseDrive::remount()
{
    unmount();
    return mount();
}

} // namespace tarvane::test
