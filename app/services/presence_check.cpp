#include "app/services/presence_check.h"

#include "app/services/free_name.h"
#include "app/services/path_join.h"
#include "app/services/transfer_service.h"
#include "app/services/transfer_service_parts.h"

#include <algorithm>

namespace tarvane::app {

std::optional<QString> quickMatch(const NameChain &chain, qint64 size, const std::optional<QDateTime> &date)
{
    // A size of 0, or the 32-bit stand-in for "4 GiB or more", says nothing about the file.
    if (!date || !date->isValid() || !sizeVouched(size))
        return std::nullopt;
    const qint64 msecs = date->toMSecsSinceEpoch();
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    for (const TakenName &name : chain.taken) {
        if (name.entry == PathEntry::regularFile && name.size == size && name.modifiedSecs == seconds)
            return name.path;
    }
    return std::nullopt;
}

QCoro::Task<std::vector<std::optional<QString>>> findAlreadyPresent(const LocalFileSystem &fileSystem,
                                                                   std::vector<PresenceQuery> queries)
{
    // In slices: what is held at once stays small for a large library, and each slice is one worker call.
    constexpr std::size_t kSlice = 4096;
    std::vector<std::optional<QString>> found;
    found.reserve(queries.size());
    for (std::size_t start = 0; start < queries.size(); start += kSlice) {
        const std::size_t end = std::min(queries.size(), start + kSlice);
        std::vector<QString> paths;
        paths.reserve(end - start);
        for (std::size_t i = start; i < end; ++i)
            paths.push_back(queries[i].targetPath);
        QCoro::Task<std::vector<NameChain>> reading = fileSystem.nameChains(std::move(paths));
        const std::vector<NameChain> chains = co_await std::move(reading);
        for (std::size_t i = start; i < end; ++i)
            found.push_back(quickMatch(chains[i - start], queries[i].size, queries[i].date));
    }
    co_return found;
}

std::optional<QString> placedFileName(const QString &deviceName)
{
    const std::optional<QString> name = TransferService::targetFileName(deviceName);
    return name ? std::optional(fittedName(*name)) : std::nullopt;
}

QString unitFolder(const QString &destination, FolderLayout layout, const MediaUnit &unit, QDate undated)
{
    const QDate date = unit.primary().date() ? unit.primary().date()->date() : undated;
    return joinPath(destination, layout.folderSegmentsFor(date));
}

QCoro::Task<std::vector<std::vector<bool>>> findUnitsAlreadyPresent(
    const LocalFileSystem &fileSystem, const std::vector<MediaUnit> &units, QString destination, FolderLayout layout,
    QDate undated)
{
    std::vector<PresenceQuery> queries;
    std::vector<std::vector<std::optional<std::size_t>>> queryOf(units.size()); // [unit][item] -> query
    for (std::size_t u = 0; u < units.size(); ++u) {
        const QString folder = unitFolder(destination, layout, units[u], undated);
        for (const MediaItem &item : units[u].items()) {
            const std::optional<QString> name = placedFileName(item.name());
            if (!name) {
                queryOf[u].push_back(std::nullopt);
                continue;
            }
            queryOf[u].push_back(queries.size());
            queries.push_back({.targetPath = joinPath(folder, *name), .size = item.size(), .date = item.date()});
        }
    }
    QCoro::Task<std::vector<std::optional<QString>>> finding = findAlreadyPresent(fileSystem, std::move(queries));
    const std::vector<std::optional<QString>> found = co_await std::move(finding);
    std::vector<std::vector<bool>> result(units.size());
    for (std::size_t u = 0; u < units.size(); ++u) {
        for (const std::optional<std::size_t> &query : queryOf[u])
            result[u].push_back(query && found[*query].has_value());
    }
    co_return result;
}

QCoro::Task<std::int64_t> countNewFiles(const LocalFileSystem &fileSystem, std::vector<MediaUnit> units,
                                        QString destination, FolderLayout layout, QDate undated)
{
    QCoro::Task<std::vector<std::vector<bool>>> finding =
        findUnitsAlreadyPresent(fileSystem, units, std::move(destination), layout, undated);
    const std::vector<std::vector<bool>> present = co_await std::move(finding);
    std::int64_t count = 0;
    for (const std::vector<bool> &unit : present)
        count += std::count(unit.begin(), unit.end(), false);
    co_return count;
}

} // namespace tarvane::app
