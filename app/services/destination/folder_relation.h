#pragma once

#include "app/services/mount_table.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Whether two paths name one folder, or one holds the other, as the file system sees them, not as their text
// reads: links and bind mounts are followed to the file system and folder they reach, and where that file system
// ignores case ("Photos" and "PHOTOS" on an exFAT drive) so does the comparison. Parts not made yet count as what
// they will be once made.
namespace tarvane::app {

enum class FolderRelation { unrelated, same, firstInsideSecond, secondInsideFirst };

// Blocking (it looks at the file system; a worker's job). With a probe name (a run about to write there), a probe
// file of that name is made in the first folder, where it exists, and looked for through the second: it tells that
// they are one folder whatever the file system reports of them, and whether that file system ignores case. Without
// one nothing is written, and a FUSE or FAT file system is taken to ignore case.
[[nodiscard]] FolderRelation relationOf(const QString &first, const QString &second, const std::optional<QString> &probeName);

// Where a path lies: the file system (its device as /proc/self/mountinfo gives it) and the path inside it.
struct FolderPlace {
    QString device{};
    QStringList parts{};    // below the file system's own root
    bool ignoresCase = false;
};

// The place of a path whose links are already resolved (absolute, clean); none when no entry holds it.
[[nodiscard]] std::optional<FolderPlace> placeIn(const std::vector<MountEntry> &mounts, const QString &resolvedPath);

} // namespace tarvane::app
