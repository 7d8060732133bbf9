#include "app/services/destination/file_system_kind.h"

#include "app/services/destination/unique_fd.h"

#include <QFile>
#include <QSet>
#include <QString>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <sys/statfs.h>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

// statfs magic numbers (from linux/magic.h and the drivers, which not every system installs).
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kNtfsMagic = 0x5346544e;
constexpr long kFuseMagic = 0x65735546;
constexpr long kNfsMagic = 0x6969;
constexpr long kSmbMagic = 0x517B;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

// ntfs-3g answers for the NTFS attributes of every file; other FUSE file systems do not know the name.
bool answersNtfsAttributes(int fd)
{
    char value[4];
    return ::fgetxattr(fd, "system.ntfs_attrib_be", value, sizeof value) >= 0 || errno == ERANGE;
}

// "IMG_0001.jpg" -> "img_0001.JPG"-like: every letter in the other case; the name itself when it has no letters.
QString otherCase(const QString &name)
{
    QString swapped = name;
    for (QChar &c : swapped)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return swapped;
}

// The names of a folder, at most a few hundred of them (enough to find one to try).
QSet<QString> namesIn(int folder)
{
    QSet<QString> names;
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (names.size() >= 512)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"."_s && name != u".."_s)
            names.insert(name);
    }
    ::closedir(dir);
    return names;
}

// Whether some name of the folder is found under its other case though the folder holds no such spelling; none when
// no name can tell.
std::optional<bool> foldsAnyName(int folder)
{
    const QSet<QString> names = namesIn(folder);
    for (const QString &name : names) {
        const QString swapped = otherCase(name);
        if (swapped == name || names.contains(swapped))
            continue;
        struct stat info {};
        return ::fstatat(folder, QFile::encodeName(swapped).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return std::nullopt;
}

} // namespace

bool keepsFatTimes(FileSystemKind kind, bool caseSensitive, std::optional<bool> hardLinks)
{
    return kind == FileSystemKind::fat || (kind == FileSystemKind::fuse && !caseSensitive && !hardLinks.value_or(false));
}

bool ignoresCaseUnwritten(int folder, FileSystemKind kind)
{
    if (const std::optional<bool> folds = foldsAnyName(folder))
        return *folds;
    const UniqueFd parent(::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat self {};
    if (parent && ::fstat(folder, &self) == 0) {
        // The folder's own name, found in its parent by its identity.
        const QSet<QString> siblings = namesIn(parent.get());
        for (const QString &name : siblings) {
            struct stat info {};
            if (::fstatat(parent.get(), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
                || info.st_dev != self.st_dev || info.st_ino != self.st_ino)
                continue;
            const QString swapped = otherCase(name);
            if (swapped != name && !siblings.contains(swapped))
                return ::fstatat(parent.get(), QFile::encodeName(swapped).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            break;
        }
    }
    return kind == FileSystemKind::fat || kind == FileSystemKind::fuse;
}

FileSystemKind fileSystemKindOf(int fd)
{
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return FileSystemKind::local;
    switch (static_cast<long>(info.f_type)) {
    case kMsdosMagic:
    case kExfatMagic:
        return FileSystemKind::fat;
    case kNtfs3Magic:
    case kNtfsMagic:
        return FileSystemKind::ntfs;
    case kFuseMagic:
        return answersNtfsAttributes(fd) ? FileSystemKind::ntfs : FileSystemKind::fuse;
    case kNfsMagic:
    case kSmbMagic:
    case kCifsMagic:
    case kSmb2Magic:
        return FileSystemKind::network;
    default:
        return FileSystemKind::local;
    }
}

bool folderLocksMeetEverySpelling(FileSystemKind kind)
{
    return kind == FileSystemKind::local;
}

bool keepsWindowsNames(FileSystemKind kind)
{
    return kind == FileSystemKind::fat || kind == FileSystemKind::ntfs;
}

} // namespace tarvane::app
