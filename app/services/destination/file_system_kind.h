#pragma once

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

} // namespace tarvane::app
