#pragma once

#include <optional>

// What kind of file system an opened folder is on, as far as the rules of names, times and locks go.
namespace tarvane::app {

enum class FileSystemKind {
    local,   // ext4, Btrfs, XFS, tmpfs, ...: case-sensitive, one inode per file whatever the spelling
    fat,     // the kernel's vfat or exfat driver
    ntfs,    // the kernel's ntfs3 driver, or ntfs-3g through FUSE
    fuse,    // any other FUSE file system (exfat-fuse among them): inodes per spelling, locks per spelling
    network, // NFS, SMB: locks may not meet those of another spelling or client
};

// The kind of the file system holding this descriptor; `local` when it cannot be told.
[[nodiscard]] FileSystemKind fileSystemKindOf(int fd);

// Whether a lock taken on a folder through one spelling of its path meets one taken through another: only where
// the kernel resolves every spelling to one inode of its own.
[[nodiscard]] bool folderLocksMeetEverySpelling(FileSystemKind kind);

// Whether names are kept to what Windows can open (no "?*:<>|\"", no trailing dot or space, no CON or NUL): drives
// that are carried to Windows computers.
[[nodiscard]] bool keepsWindowsNames(FileSystemKind kind);

// Whether the file system keeps FAT's times (1980 to 2107, to 2 seconds): FAT and exFAT. Through FUSE the kernel
// cannot say which file system it is: one that ignores case (and, where known, has no hard links) is taken for one.
[[nodiscard]] bool keepsFatTimes(FileSystemKind kind, bool caseSensitive, std::optional<bool> hardLinks = std::nullopt);

// Whether the folder's file system takes "NAME" for "name", told without writing anything: a name in the folder (or
// the folder's own, in its parent) that a look-up finds under another case while the listing does not hold that
// spelling. Where no name with letters can be tried, FAT and FUSE drives are taken to ignore case.
[[nodiscard]] bool ignoresCaseUnwritten(int folder, FileSystemKind kind);

} // namespace tarvane::app
