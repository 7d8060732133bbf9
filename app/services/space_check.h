#pragma once

#include "app/models/media_unit.h"
#include "app/services/destination/folder_files.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QThreadPool;

// The check before a run writes anything: will what it stages and places fit the destination's file system?
namespace tarvane::app {

// What a run will take on disk.
struct SpaceNeed {
    qint64 bytes = 0; // each file rounded up to the file system's blocks
    qint64 files = 0; // files and folders it creates
};

// What the run will take: the files the quick check did not find are placed; when the run
// reads every file (move mode, or verify-all) the others are staged too, a read-ahead's worth at a time, before
// they are found there and removed. Each file takes whole blocks; a HEIC converted gets a JPG beside it (counted
// as a file: its size is not known before). Every dated folder counts as one file, and so do the log and the
// checksum list.
// present(u, i) tells whether item i of unit u is there already; unitFolders[u] is unit u's folder below the
// destination. takes(u), when given, tells which units the run takes; the others need nothing.
[[nodiscard]] SpaceNeed spaceNeeded(const std::vector<MediaUnit> &units, const std::function<bool(std::size_t, std::size_t)> &present,
                                    const std::vector<QStringList> &unitFolders, bool readsAll, bool convertsHeic,
                                    qint64 blockSize, const std::function<bool(std::size_t)> &takes = {});

// Why the run may not start, or none when the need fits with 1 % of the bytes to spare (for the file system's own
// blocks): "Not enough space in /dest: 2.1 GB needed, 1.0 GB free." or, when files would run out first,
// "Not enough space in /dest: room for 1,459 more files, 3,003 needed."
[[nodiscard]] std::optional<QString> spaceRefusal(const SpaceNeed &need, const DiskSpace &space, const QString &destination);

// What a run that stopped on a full disk says: which ran out, the bytes or the room for more files.
[[nodiscard]] QString destinationFullText(const std::optional<DiskSpace> &space);


} // namespace tarvane::app
