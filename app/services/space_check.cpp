/*
 * Estimates the bytes and file slots a run will take, then compares them with what the file system
 * has free. spaceNeeded adds up the units the run takes, spaceRefusal turns a shortfall into a
 * message before the run starts, and destinationFullText words the message for a disk that filled
 * up during one. Nothing here touches the disk: the free space is passed in.
 */
#include "app/services/space_check.h"

#include "app/models/amount_text.h"
#include "app/services/transfer/copy_queue.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

// Rounds up to whole blocks: 5000 bytes in 4096-byte blocks give 9095 / 4096 = 2 blocks, 8192
// bytes. A negative size counts as 0. blockSize must be above 0.
qint64 onDisk(qint64 size, qint64 blockSize)
{
    const qint64 bytes = std::max<qint64>(size, 0);
    return (bytes + blockSize - 1) / blockSize * blockSize;
}

bool isHeic(const QString &name)
{
    return name.endsWith(u".heic"_s, Qt::CaseInsensitive) || name.endsWith(u".heif"_s, Qt::CaseInsensitive);
}

QString count(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

} // namespace

SpaceNeed spaceNeeded(const std::vector<MediaUnit> &units, const std::function<bool(std::size_t, std::size_t)> &present,
                      const std::vector<QStringList> &unitFolders, bool readsAll, bool convertsHeic, qint64 blockSize,
                      const std::function<bool(std::size_t)> &takes)
{
    // onDisk divides by this, so a block size of 0 or less becomes 1, which leaves sizes
    // unrounded.
    blockSize = std::max<qint64>(blockSize, 1);
    SpaceNeed need{.bytes = 0, .files = 2};
    qint64 stagedOnly = 0;   // files read and staged only to be found already there
    qint64 largestStaged = 0;
    QSet<QString> folders;
    for (std::size_t u = 0; u < units.size(); ++u) {
        if (takes && !takes(u))
            continue;
        const std::vector<MediaItem> items = units[u].items();
        // The set counts a folder shared by several units once; a unit beyond the end of the list
        // adds none.
        if (u < unitFolders.size())
            folders.insert(unitFolders[u].join(u'/'));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool there = present(u, i);
            const qint64 size = onDisk(items[i].size(), blockSize);
            if (!there) {
                need.bytes += size;
                need.files += 1;
            } else if (readsAll) {
                stagedOnly += size;
                largestStaged = std::max(largestStaged, size);
            }
            // Outside the presence test, so a HEIC file already there still reserves a place for
            // its JPG.
            if (convertsHeic && isHeic(items[i].name()))
                need.files += 1;
        }
    }
    // A staging copy of a file already there is removed once it is compared; at most a read-ahead's worth of them
    // stand at once, beside the one being compared.
    need.bytes += std::min(stagedOnly, CopyQueue::kMaxBytesAhead + largestStaged);
    // The staging part is an upper bound, reserved in full even when fewer files are staged.
    need.files += static_cast<qint64>(folders.size()) + (stagedOnly > 0 ? static_cast<qint64>(CopyQueue::kMaxFilesAhead) + 1 : 0);
    return need;
}

std::optional<QString> spaceRefusal(const SpaceNeed &need, const DiskSpace &space, const QString &destination)
{
    // Tested before the bytes, so when both fall short the message names the files. A file system
    // that reports no file count skips this.
    if (space.filesFree && *space.filesFree < need.files)
        return u"Not enough space in %1: room for %2 more files, %3 needed."_s.arg(destination, count(*space.filesFree), count(need.files));
    // The spare 1 % is rounded up: a need of 1000 bytes asks for 1010 free, a need of 1 byte for
    // 2.
    if (space.bytesFree >= need.bytes + (need.bytes + 99) / 100)
        return std::nullopt;
    return u"Not enough space in %1: %2 needed, %3 free."_s.arg(destination, formatBytes(need.bytes), formatBytes(space.bytesFree));
}

QString destinationFullText(const std::optional<DiskSpace> &space)
{
    // Unknown or negative free space is shown as 0.
    const qint64 free = space ? std::max<qint64>(space->bytesFree, 0) : 0;
    if (space && space->filesFree && *space->filesFree <= 0)
        return u"The destination is full: its file system has no room for more files (%1 free)."_s.arg(formatBytes(free));
    return u"The destination is full: %1 free."_s.arg(formatBytes(free));
}

} // namespace tarvane::app
