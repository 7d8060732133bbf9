#pragma once

#include "app/models/log_list.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace tarvane::app {

// One line of a run's summary: a group of device files (a photo with its video, its edits) told as one, or a row
// about no device file (a note, a folder the phone could not list) told as it is. What the log's rows already say
// (the group's key, its first file's name, where it was placed) is read from them rather than held again: a summary
// may have a hundred thousand lines.
struct LogGroup {
    static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

    std::vector<std::size_t> rows{}; // the log rows told by this line, oldest first
    std::size_t nameRow = 0;         // the row that names the line: a group's first file's, or the line's one row
    std::size_t targetRow = kNoRow;  // the row of the group's first placed file; kNoRow when the line opens nothing
    bool failed = false;
    bool grouped = false;            // false for a line about no device file

    // The group's key; empty for a line about no device file.
    [[nodiscard]] const QString &key(const LogList &log) const;
    // The group's first file; for a line without a group, its whole display line.
    [[nodiscard]] QString name(const LogList &log) const;
    // What happened to the group: a failed file's words when one failed.
    [[nodiscard]] QString words(const LogList &log) const;
    // The group's other files, by name, in the order they were recorded.
    [[nodiscard]] QStringList others(const LogList &log) const;
    // Where the group's first placed file is; none when nothing was placed or one failed.
    [[nodiscard]] std::optional<QString> target(const LogList &log) const;
};

// The log's lines as a summary shows them: groups with a failed file first, then the other groups, both in the
// order their first row was recorded, then the rows about no device file in their order. One pass over the log.
[[nodiscard]] std::vector<LogGroup> groupLog(const LogList &log);

} // namespace tarvane::app
