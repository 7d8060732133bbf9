#include "app/models/log_groups.h"

#include <QHash>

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
    const LogEntry *first = nullptr;
    for (const std::size_t row : group.rows) {
        const LogEntry &entry = log[row];
        if (isAboutAFile(entry.outcome()) && (entry.objectId() == group.key || !first))
            first = &entry;
        if (first && first->objectId() == group.key)
            break;
    }
    if (!first)
        first = &log[group.rows.front()];
    group.name = first->source();

    const LogEntry *failed = nullptr;
    for (const std::size_t row : group.rows) {
        const LogEntry &entry = log[row];
        if (!failed && entry.outcome() == LogOutcome::failed)
            failed = &entry;
        if (!group.target && isPlacement(entry.outcome()) && entry.target())
            group.target = entry.target();
        if (entry.source() != group.name && !group.others.contains(entry.source()))
            group.others.append(entry.source());
    }
    group.failed = failed != nullptr;
    group.words = wordsOf(failed ? *failed : *first);
    if (!group.failed && !first->folderDate().isEmpty())
        group.words += u" ("_s + first->folderDate() + u')';
    // A failed line says so and opens nothing, even where some of its files were placed.
    if (group.failed)
        group.target.reset();
}

} // namespace

std::vector<LogGroup> groupLog(const LogList &log)
{
    std::vector<LogGroup> groups;
    std::vector<std::size_t> ungrouped;
    QHash<QString, std::size_t> byKey;
    for (std::size_t row = 0; row < log.size(); ++row) {
        const QString &key = log[row].groupKey();
        if (key.isEmpty()) {
            ungrouped.push_back(row);
            continue;
        }
        const auto found = byKey.constFind(key);
        if (found != byKey.cend()) {
            groups[*found].rows.push_back(row);
            continue;
        }
        byKey.insert(key, groups.size());
        groups.push_back({.key = key, .rows = {row}});
    }

    std::vector<LogGroup> lines;
    lines.reserve(groups.size() + ungrouped.size());
    for (LogGroup &group : groups)
        describe(group, log);
    for (const bool failedPass : {true, false}) {
        for (LogGroup &group : groups) {
            if (group.failed == failedPass)
                lines.push_back(std::move(group));
        }
    }
    for (const std::size_t row : ungrouped) {
        const LogEntry &entry = log[row];
        lines.push_back({.name = entry.toDisplayLine(),
                         .words = entry.toDisplayWords(),
                         .failed = entry.outcome() == LogOutcome::failed,
                         .rows = {row}});
    }
    return lines;
}

} // namespace tarvane::app
