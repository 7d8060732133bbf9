#pragma once

#include "app/services/destination/folder_files.h"

#include <QString>

#include <optional>

// What can be told of a destination before a run begins, so that a run that cannot work is never started.
namespace tarvane::app {

class DriveCheck;

struct DestinationCheck {
    // The room on the folder's file system, or on that of the nearest folder above it that exists (where it will be
    // made); none when that cannot be told.
    std::optional<DiskSpace> space{};
    // Why a run there cannot start, in words for the user; none when nothing is known against it.
    std::optional<QString> problem{};
};

// Looks at the destination, blocking (for a worker): a folder inside a staging folder, a drive that is not
// connected, a path that is not a folder, a read-only file system, a folder this user may not write to, and a
// folder another transfer holds (tried with a shared lock that is let go at once, so it never keeps a run out).
[[nodiscard]] DestinationCheck checkDestination(const QString &path, DriveCheck &drives);

// Why a folder may not be the backup of this destination, or none: the same folder (under any spelling, link or
// bind mount), one inside it, or one that holds it would copy files onto themselves or into the destination's own
// tree (see folder_relation.h; a probe name lets a run about to write there probe the destination). Blocking.
[[nodiscard]] std::optional<QString> backupRefusal(const QString &destination, const QString &backup,
                                                   const std::optional<QString> &probeName = std::nullopt);

// "Another transfer is using this folder. ...": the words for a folder another run holds.
[[nodiscard]] QString anotherTransferText();

} // namespace tarvane::app
