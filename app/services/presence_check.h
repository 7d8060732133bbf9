#pragma once

#include "app/models/folder_layout.h"
#include "app/models/media_unit.h"
#include "app/services/destination/folder_files.h"
#include "app/services/placed_index.h"
#include "app/services/space_check.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QThreadPool;

// The quick check: whether a device file is already at its destination, judged from the destination alone,
// without reading a byte from the device. A copy placed by an earlier run keeps the device's size and carries
// the device's date as its modification time, so the same name (or a free name after it), the same size and
// the same date, to the second, stand for the same photo.
namespace tarvane::app {

// How a file system keeps names and times, as far as the quick check must know.
struct NameAndTimeRules {
    bool restrictedNames = false; // see placedFileName()
    bool fatTimes = false;        // times kept from 1980 to 2107 only, to 2 seconds
    // For a count only: a file without a date counts as there when a file of its size is at its name. A run still
    // reads such a file (see quickMatch), but it is not news to the user.
    bool undatedBySize = false;
};

// The name of the chain's file that passes the quick check: a regular file (a link never counts) with the given
// size and the date as its modification time, to the second (within 2 seconds where the file system keeps FAT's
// times, and a date outside FAT's range matches a time at that end of it). None when the size is not one the
// device vouches for or there is no date: then only reading the file can tell.
[[nodiscard]] std::optional<QString> quickMatch(const NameChain &chain, qint64 size, const std::optional<QDateTime> &date,
                                                bool fatTimes);

// The folders below the destination that a unit's files go to: the layout's folders for the date of the unit's
// primary item, or for `undated` when it has none.
[[nodiscard]] QStringList unitFolder(FolderLayout layout, const MediaUnit &unit, QDate undated);

// Where a folder holds an item: its name, and the folder below it (the unit's folder by the phone's date, or the
// one an earlier run filed it in by the date it was taken).
struct HeldFile {
    QString name;
    QStringList folder;

    bool operator==(const HeldFile &) const = default;
};

// [unit][item]: where a folder holds the item, if it does.
using Presence = std::vector<std::vector<std::optional<HeldFile>>>;

[[nodiscard]] inline bool heldIn(const Presence &present, std::size_t unit, std::size_t item)
{
    return unit < present.size() && item < present[unit].size() && present[unit][item];
}

// The same answers to heldIn, held in less: a unit none of whose files is held keeps no list, and a folder that
// holds none of them no list at all. A run keeps its folders' presence to its end.
[[nodiscard]] Presence compacted(Presence present);

// The one rule of a run of several folders: a file counts as there only when every folder holds it.
[[nodiscard]] bool heldByAll(std::span<const Presence *const> folders, std::size_t unit, std::size_t item);

// Reads the free-name chains of targets below the destination.
using ChainReader = std::function<QCoro::Task<std::vector<NameChain>>(std::vector<FileTarget>)>;
// Reads where earlier runs placed files (see PlacedIndex); asked for only once a file is not where its phone's date
// would put it, so a folder of files filed that way never has its lists read.
using IndexReader = std::function<QCoro::Task<PlacedIndex>()>;

// The quick check for every item of the units: result[u][i], where item i of unit u is present, if it is. It is
// looked for in its unit's folder by the phone's date, then in each folder that the index (read at the first miss)
// says an earlier run put a file of its name in. An item whose name leaves no file name to place it under is never
// present.
[[nodiscard]] QCoro::Task<Presence> findUnitsAlreadyPresent(ChainReader readChains, const std::vector<MediaUnit> &units,
                                                            FolderLayout layout, QDate undated, NameAndTimeRules rules,
                                                            IndexReader readIndex = {});

// What a run would do with the folder, as far as it is asked about.
struct RunShape {
    bool readsAll = false;           // move mode or verify-all: every file is read and staged
    bool convertsHeic = false;
    std::optional<DiskSpace> space{}; // the folder's room; none asks nothing about space
    std::optional<QString> backup{};        // the folder every file is also copied to
    std::optional<DiskSpace> backupSpace{}; // its room; none asks nothing about its space
};

// What the quick check finds in a folder before a run.
struct NewFilesLook {
    std::int64_t newFiles = 0;     // not there (in either folder, with a backup): the files a copy would read
    std::int64_t alreadyThere = 0; // there (an undated file with a file of its size at its name counts as there)
    SpaceNeed need{};                      // what the run would write (see spaceNeeded()); only when the shape gives the room
    SpaceNeed backupNeed{};                // the same in the backup folder; only when the shape gives its room
    std::optional<QString> spaceProblem{}; // spaceRefusal() for that need; only when the shape gives the room
    // Per unit: whether every file of it is there (in both folders, with a backup).
    std::vector<bool> unitThere{};
    // need and backupNeed again, for a run that takes only the units `takes` names; present when they are.
    using Takes = std::function<bool(std::size_t unit)>;
    std::function<SpaceNeed(const Takes &takes)> needOf{};
    std::function<SpaceNeed(const Takes &takes)> backupNeedOf{};
};

// Looks for the units' files in the folder, and in the backup folder when the shape names one (which a run has not
// opened: their file systems' rules are read without a write, see observedTraits). A folder not made yet holds none. The room
// asked for is checked on each folder's disk; spaceProblem is the first that refuses.
[[nodiscard]] QCoro::Task<NewFilesLook> countNewFiles(QThreadPool *pool, std::vector<MediaUnit> units, QString destination,
                                                      FolderLayout layout, QDate undated, RunShape shape = {});

} // namespace tarvane::app
