#pragma once

#include "app/models/folder_layout.h"
#include "app/models/media_unit.h"
#include "app/services/file_system.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The quick check: whether a device file is already at its destination, judged from the destination alone,
// without reading a byte from the device. A copy placed by an earlier run keeps the device's size and carries
// the device's date as its modification time, so the same name (or a free name after it), the same size and
// the same date, to the second, stand for the same photo.
namespace tarvane::app {

// One device file and the path it would be placed at.
struct PresenceQuery {
    QString targetPath;
    qint64 size = 0;
    std::optional<QDateTime> date;
};

// The file of the chain that passes the quick check: a regular file (a link never counts) with the given size
// and the date as its modification time, to the second. None when the size is not one the device vouches for
// or there is no date: then only reading the file can tell.
[[nodiscard]] std::optional<QString> quickMatch(const NameChain &chain, qint64 size, const std::optional<QDateTime> &date);

// For each query, the file that passes the quick check, if any. The destination is examined on one worker.
[[nodiscard]] QCoro::Task<std::vector<std::optional<QString>>> findAlreadyPresent(const LocalFileSystem &fileSystem,
                                                                                std::vector<PresenceQuery> queries);

// The file name a device file is placed under before any free name: the part of its name a placed file may
// have (TransferService::targetFileName), shortened to fit the file system; none when nothing usable is left.
[[nodiscard]] std::optional<QString> placedFileName(const QString &deviceName);

// The folder a unit's files go to: the destination and the layout's folders for the date of the unit's
// primary item, or for `undated` when it has none.
[[nodiscard]] QString unitFolder(const QString &destination, FolderLayout layout, const MediaUnit &unit, QDate undated);

// The quick check for every item of the units: result[u][i] for item i of unit u, in handling order. An item
// whose name leaves no file name to place it under is never present.
[[nodiscard]] QCoro::Task<std::vector<std::vector<bool>>> findUnitsAlreadyPresent(
    const LocalFileSystem &fileSystem, const std::vector<MediaUnit> &units, QString destination, FolderLayout layout,
    QDate undated);

// How many files of the units the quick check does not find at the destination: the files a copy would read.
[[nodiscard]] QCoro::Task<std::int64_t> countNewFiles(const LocalFileSystem &fileSystem, std::vector<MediaUnit> units,
                                                      QString destination, FolderLayout layout, QDate undated);

} // namespace tarvane::app
