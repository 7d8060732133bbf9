#include "app/services/presence_check.h"

#include "app/services/destination/destination.h"

#include "app/services/free_name.h"
#include "app/services/pool_call.h"
#include "app/services/size_vouched.h"

#include <QTimeZone>

#include <algorithm>
#include <memory>

#include <sys/statfs.h>

namespace tarvane::app {

namespace {

// FAT's range, a day inside each end so that any time zone the drive was written in stays inside it.
const qint64 kFatEarliestSecs = QDateTime(QDate(1980, 1, 2), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
const qint64 kFatLatestSecs = QDateTime(QDate(2107, 12, 30), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
// FAT keeps times to 2 seconds, exFAT through some drivers to 1.
constexpr qint64 kFatToleranceSecs = 2;

bool timesMatch(qint64 modifiedSecs, qint64 dateSecs, bool fatTimes)
{
    if (!fatTimes)
        return modifiedSecs == dateSecs;
    if (dateSecs <= kFatEarliestSecs)
        return modifiedSecs <= kFatEarliestSecs;
    if (dateSecs >= kFatLatestSecs)
        return modifiedSecs >= kFatLatestSecs;
    return std::abs(modifiedSecs - dateSecs) <= kFatToleranceSecs;
}

// A folder the run has not opened: its rules as the file system shows them without a write.
NameAndTimeRules observedRules(int folder)
{
    const FileSystemTraits traits = observedTraits(folder);
    return {.restrictedNames = traits.restrictedNames, .fatTimes = traits.fatTimes, .undatedBySize = true};
}

// A regular file of the size at the chain's names.
std::optional<QString> sizeMatch(const NameChain &chain, qint64 size)
{
    if (!sizeVouched(size))
        return std::nullopt;
    for (const TakenName &name : chain.taken) {
        if (name.entry == PathEntry::regularFile && name.size == size)
            return name.name;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> quickMatch(const NameChain &chain, qint64 size, const std::optional<QDateTime> &date, bool fatTimes)
{
    // A size of 0, or the 32-bit stand-in for "4 GiB or more", says nothing about the file.
    if (!date || !date->isValid() || !sizeVouched(size))
        return std::nullopt;
    const qint64 msecs = date->toMSecsSinceEpoch();
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    for (const TakenName &name : chain.taken) {
        if (name.entry == PathEntry::regularFile && name.size == size && timesMatch(name.modifiedSecs, seconds, fatTimes))
            return name.name;
    }
    return std::nullopt;
}

QStringList unitFolder(FolderLayout layout, const MediaUnit &unit, QDate undated)
{
    const QDate date = unit.primary().date() ? unit.primary().date()->date() : undated;
    return layout.folderSegmentsFor(date);
}

Presence compacted(Presence present)
{
    bool anyHeld = false;
    for (std::vector<std::optional<HeldFile>> &unit : present) {
        if (std::ranges::any_of(unit, [](const std::optional<HeldFile> &held) { return held.has_value(); }))
            anyHeld = true;
        else
            std::vector<std::optional<HeldFile>>().swap(unit);
    }
    if (!anyHeld)
        return {};
    return present;
}

bool heldByAll(std::span<const Presence *const> folders, std::size_t unit, std::size_t item)
{
    return std::ranges::all_of(folders, [unit, item](const Presence *present) { return heldIn(*present, unit, item); });
}

QCoro::Task<Presence> findUnitsAlreadyPresent(ChainReader readChains, const std::vector<MediaUnit> &units,
                                              FolderLayout layout, QDate undated, NameAndTimeRules rules,
                                              IndexReader readIndex)
{
    std::optional<PlacedIndex> placed; // read at the first file not found where its phone's date puts it
    // In slices: what is held at once stays small for a large library, and each slice is one worker call (two when
    // some of it is looked for where earlier runs placed files of its names).
    constexpr std::size_t kSlice = 4096;
    struct Asked {
        std::size_t unit;
        std::size_t item;
        qint64 size;
        std::optional<QDateTime> date;
        QStringList folder;
    };
    Presence found(units.size());
    std::vector<FileTarget> targets;
    std::vector<Asked> asked;
    const auto matchAll = [&found, &rules](const std::vector<NameChain> &chains, const std::vector<FileTarget> &of,
                                           const std::vector<Asked> &whose) {
        for (std::size_t k = 0; k < chains.size() && k < whose.size(); ++k) {
            std::optional<HeldFile> &held = found[whose[k].unit][whose[k].item];
            if (held)
                continue; // found in an earlier candidate folder
            const std::optional<QString> name = rules.undatedBySize && !whose[k].date
                ? sizeMatch(chains[k], whose[k].size)
                : quickMatch(chains[k], whose[k].size, whose[k].date, rules.fatTimes);
            if (name)
                held = HeldFile{.name = *name, .folder = of[k].folder};
        }
    };
    for (std::size_t u = 0; u < units.size(); ++u) {
        const QStringList folder = unitFolder(layout, units[u], undated);
        const std::vector<MediaItem> items = units[u].items();
        found[u].resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (const std::optional<QString> name = placedFileName(items[i].name(), items[i].nameEscaped(), rules.restrictedNames)) {
                targets.push_back({.folder = folder, .name = *name});
                asked.push_back({u, i, items[i].size(), items[i].date(), folder});
            }
        }
        if (targets.empty() || (targets.size() < kSlice && u + 1 < units.size()))
            continue;
        QCoro::Task<std::vector<NameChain>> reading = readChains(targets);
        const std::vector<NameChain> chains = co_await std::move(reading);
        matchAll(chains, targets, asked);
        // Not in the phone's date's folder: where earlier runs filed a file of that name.
        std::vector<FileTarget> elsewhere;
        std::vector<Asked> askedElsewhere;
        for (std::size_t k = 0; k < asked.size(); ++k) {
            if (found[asked[k].unit][asked[k].item])
                continue;
            if (!placed) {
                placed.emplace();
                if (readIndex) {
                    QCoro::Task<PlacedIndex> indexing = readIndex();
                    *placed = co_await std::move(indexing);
                }
            }
            for (const QStringList &candidate : placed->foldersOf(targets[k].name)) {
                if (candidate == asked[k].folder)
                    continue;
                elsewhere.push_back({.folder = candidate, .name = targets[k].name});
                askedElsewhere.push_back(asked[k]);
            }
        }
        if (!elsewhere.empty()) {
            QCoro::Task<std::vector<NameChain>> readingElsewhere = readChains(elsewhere);
            const std::vector<NameChain> chainsElsewhere = co_await std::move(readingElsewhere);
            matchAll(chainsElsewhere, elsewhere, askedElsewhere);
        }
        targets.clear();
        asked.clear();
    }
    co_return found;
}

namespace {

// The quick check in a folder no run has opened; one that is not there yet holds nothing.
QCoro::Task<Presence> presenceIn(QThreadPool *pool, const std::vector<MediaUnit> &units, QString path, FolderLayout layout,
                                 QDate undated)
{
    // The folder is opened once and shared by the slices.
    auto opening = onPool(pool, [path]() -> std::shared_ptr<UniqueFd> {
        try {
            return std::make_shared<UniqueFd>(openExistingFolder(path));
        } catch (const FileSystemError &) {
            return nullptr;
        }
    });
    const std::shared_ptr<UniqueFd> folder = co_await std::move(opening);
    if (!folder)
        co_return Presence{};
    const NameAndTimeRules rules = observedRules(folder->get());
    IndexReader readIndex = [pool, folder] { return onPool(pool, [folder] { return readPlacedIndex(folder->get()); }); };
    ChainReader read = [pool, folder, path](std::vector<FileTarget> targets) {
        return onPool(pool, [folder, path, targets = std::move(targets)] { return readNameChains(folder->get(), path, targets); });
    };
    QCoro::Task<Presence> finding = findUnitsAlreadyPresent(std::move(read), units, layout, undated, rules, std::move(readIndex));
    co_return co_await std::move(finding);
}

} // namespace

QCoro::Task<NewFilesLook> countNewFiles(QThreadPool *pool, std::vector<MediaUnit> units, QString destination,
                                        FolderLayout layout, QDate undated, RunShape shape)
{
    QCoro::Task<Presence> looking = presenceIn(pool, units, destination, layout, undated);
    const Presence present = co_await std::move(looking);
    Presence backedUp;
    if (shape.backup) {
        QCoro::Task<Presence> lookingInBackup = presenceIn(pool, units, *shape.backup, layout, undated);
        backedUp = co_await std::move(lookingInBackup);
    }
    // Shared by the count and by the needs of a chosen part of the units, which the screen asks for later.
    const auto held = std::make_shared<const Presence>(present);
    const auto heldInBackup = std::make_shared<const Presence>(std::move(backedUp));
    const auto there = [held](std::size_t u, std::size_t i) { return heldIn(*held, u, i); };
    const auto inBackup = [heldInBackup](std::size_t u, std::size_t i) { return heldIn(*heldInBackup, u, i); };
    std::vector<const Presence *> folders{held.get()};
    if (shape.backup)
        folders.push_back(heldInBackup.get());

    NewFilesLook look;
    look.unitThere.assign(units.size(), true);
    auto unitFolders = std::make_shared<std::vector<QStringList>>();
    unitFolders->reserve(units.size());
    for (std::size_t u = 0; u < units.size(); ++u) {
        const std::size_t items = units[u].fileCount();
        // With a backup folder a file is there only when both folders hold it: else it is read again.
        for (std::size_t i = 0; i < items; ++i) {
            const bool fileThere = heldByAll(folders, u, i);
            ++(fileThere ? look.alreadyThere : look.newFiles);
            if (!fileThere)
                look.unitThere[u] = false;
        }
        if (shape.space || shape.backupSpace)
            unitFolders->push_back(unitFolder(layout, units[u], undated));
    }
    // A file missing from one folder is read and staged in the other as well, a read-ahead's worth at a time.
    const bool readsAll = shape.readsAll || shape.backup.has_value();
    auto listed = std::make_shared<const std::vector<MediaUnit>>(std::move(units));
    if (shape.space) {
        const bool convertsHeic = shape.convertsHeic;
        const qint64 blockSize = shape.space->blockSize;
        look.needOf = [listed, there, unitFolders, readsAll, convertsHeic, blockSize](const NewFilesLook::Takes &takes) {
            return spaceNeeded(*listed, there, *unitFolders, readsAll, convertsHeic, blockSize, takes);
        };
        look.need = look.needOf({});
        look.spaceProblem = spaceRefusal(look.need, *shape.space, destination);
    }
    if (shape.backup && shape.backupSpace) {
        const qint64 blockSize = shape.backupSpace->blockSize;
        look.backupNeedOf = [listed, inBackup, unitFolders, readsAll, blockSize](const NewFilesLook::Takes &takes) {
            return spaceNeeded(*listed, inBackup, *unitFolders, readsAll, false, blockSize, takes);
        };
        look.backupNeed = look.backupNeedOf({});
        if (!look.spaceProblem)
            look.spaceProblem = spaceRefusal(look.backupNeed, *shape.backupSpace, *shape.backup);
    }
    co_return look;
}

} // namespace tarvane::app
