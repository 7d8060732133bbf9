#include "app/services/destination/file_system_kind.h"

#include <cerrno>

#include <sys/statfs.h>
#include <sys/xattr.h>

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

} // namespace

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
