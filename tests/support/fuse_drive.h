#pragma once

#include <QString>

namespace tarvane::test {

// A drive of another file system (exFAT, NTFS) in an image file, mounted through FUSE over a folder for as long as
// this lives, as many people's USB drives and SD cards are mounted: exfat-fuse, ntfs-3g. Setting it up needs root
// and /dev/fuse; without /dev/fuse, available() is false and why() says so, for the test to skip with. Any other
// failure is the test's (failure()).
class FuseDrive
{
public:
    enum class Format { exfat, ntfs };

    FuseDrive(Format format, QString image, QString mountPoint, const QString &size = QStringLiteral("64M"));
    ~FuseDrive();
    FuseDrive(const FuseDrive &) = delete;
    FuseDrive &operator=(const FuseDrive &) = delete;

    [[nodiscard]] bool available() const { return m_available; }
    [[nodiscard]] const QString &why() const { return m_why; }
    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const QString &failure() const { return m_failure; }

    // Unmounts and mounts the drive again: what the file system kept, not what its driver remembers, shows then.
    [[nodiscard]] bool remount();

    [[nodiscard]] static const char *name(Format format)
    {
        return format == Format::exfat ? "exFAT" : "NTFS";
    }

private:
    bool mount();
    void unmount();

    Format m_format;
    QString m_image;
    QString m_mountPoint;
    QString m_loopDevice;
    bool m_available = false;
    bool m_mounted = false;
    QString m_why;
    QString m_failure;
};

} // namespace tarvane::test
