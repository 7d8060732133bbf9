#include "app/models/log_groups.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace tarvane::app {

namespace {

using namespace Qt::StringLiterals;

// A placed file's row ends with where its backup copy went; the line keeps to what happened (the tooltip has the
// whole row), and a file that missed the backup says so in a clause of its own.
const QString kBackupCopyClause = u"; backup copy: "_s;

QString wordsOf(const LogEntry &entry)
{
    const QString words = entry.toDisplayWords();
    const qsizetype backup = words.indexOf(kBackupCopyClause);
    return backup < 0 ? words : words.left(backup);
}

constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

bool isPlacement(LogOutcome outcome)
{
    return outcome == LogOutcome::moved || outcome == LogOutcome::copiedOnly || outcome == LogOutcome::alreadyPresent
        || outcome == LogOutcome::renamed;
}

// A JPG copy's row repeats its HEIC's name and says nothing about the group's own files.
bool isAboutAFile(LogOutcome outcome)
{
    return outcome != LogOutcome::converted && outcome != LogOutcome::notConverted;
}

void describe(LogGroup &group, const LogList &log)
{
    // The group's first file names it: the row of the object the key names, else the first row about a file.
    const QString &key = log[group.rows.front()].groupKey();
    std::optional<std::size_t> first;
    for (const std::size_t row : group.rows) {
        const LogEntry &entry = log[row];
        if (isAboutAFile(entry.outcome()) && (entry.objectId() == key || !first))
            first = row;
        if (first && log[*first].objectId() == key)
            break;
    }
    group.nameRow = first.value_or(group.rows.front());
    group.failed = std::ranges::any_of(group.rows, [&log](std::size_t row) { return log[row].outcome() == LogOutcome::failed; });
    // A failed line says so and opens nothing, even where some of its files were placed.
    if (group.failed)
        return;
    const auto placed = std::ranges::find_if(group.rows, [&log](std::size_t row) {
        return isPlacement(log[row].outcome()) && log[row].target();
    });
    if (placed != group.rows.end())
        group.targetRow = *placed;
}

} // namespace

std::vector<LogGroup> groupLog(const LogList &log)
{
    // The lines are made in one vector of their exact size, ordered where they are: the summary of a run of a
    // hundred thousand files is built as the run ends, when the run's own memory is at its largest.
    std::vector<std::size_t> groupOfRow(log.size(), kNoGroup);
    std::size_t groupCount = 0;
    std::size_t ungroupedCount = 0;
    {
        QHash<QString, std::size_t> byKey;
        for (std::size_t row = 0; row < log.size(); ++row) {
            const QString &key = log[row].groupKey();
            if (key.isEmpty()) {
                ++ungroupedCount;
                continue;
            }
            const auto found = byKey.constFind(key);
            groupOfRow[row] = found != byKey.cend() ? *found : groupCount;
            if (found == byKey.cend())
                byKey.insert(key, groupCount++);
        }
    }

    std::vector<LogGroup> lines;
    lines.reserve(groupCount + ungroupedCount);
    lines.resize(groupCount);
    for (std::size_t row = 0; row < log.size(); ++row) {
        if (groupOfRow[row] == kNoGroup)
            continue;
        LogGroup &group = lines[groupOfRow[row]];
        group.grouped = true;
        group.rows.push_back(row);
    }
    groupOfRow = {};
    for (LogGroup &group : lines)
        describe(group, log);

    // Groups with a failed file first, both parts in the order of their first row; the failed are few.
    std::vector<LogGroup> failedGroups;
    for (LogGroup &group : lines) {
        if (group.failed)
            failedGroups.push_back(std::move(group));
    }
    if (!failedGroups.empty()) {
        std::erase_if(lines, [](const LogGroup &group) { return group.failed; });
        lines.insert(lines.begin(), std::make_move_iterator(failedGroups.begin()), std::make_move_iterator(failedGroups.end()));
    }
    for (std::size_t row = 0; row < log.size(); ++row) {
        const LogEntry &entry = log[row];
        if (!entry.groupKey().isEmpty())
            continue;
        lines.push_back({.rows = {row}, .nameRow = row, .failed = entry.outcome() == LogOutcome::failed});
    }
    return lines;
}

const QString &LogGroup::key(const LogList &log) const
{
    static const QString none;
    return grouped ? log[nameRow].groupKey() : none;
}

QString LogGroup::name(const LogList &log) const
{
    return grouped ? log[nameRow].source() : log[nameRow].toDisplayLine();
}

QString LogGroup::words(const LogList &log) const
{
    const LogEntry &named = log[nameRow];
    if (!grouped)
        return named.toDisplayWords();
    if (failed) {
        const auto first = std::ranges::find_if(rows, [&log](std::size_t row) { return log[row].outcome() == LogOutcome::failed; });
        return wordsOf(log[*first]);
    }
    QString said = wordsOf(named);
    if (!named.folderDate().isEmpty())
        said += u" ("_s + named.folderDate() + u')';
    return said;
}

QStringList LogGroup::others(const LogList &log) const
{
    QStringList names;
    if (!grouped)
        return names;
    const QString &name = log[nameRow].source();
    for (const std::size_t row : rows) {
        const QString &source = log[row].source();
        if (source != name && !names.contains(source))
            names.append(source);
    }
    return names;
}

std::optional<QString> LogGroup::target(const LogList &log) const
{
    return targetRow == kNoRow ? std::nullopt : log[targetRow].target();
}

} // namespace tarvane::app
