#pragma once

#include "app/models/log_list.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace tarvane::app {

// One line of a run's summary: a group of device files (a photo with its video, its edits) told as one, or a row
// about no device file (a note, a folder the phone could not list) told as it is.
struct LogGroup {
    QString key{};                 // the group's key; empty for a line about no device file
    QString name{};                // the group's first file; for a line without a group, its whole display line
    QString words{};               // what happened to the group: a failed file's words when one failed
    QStringList others{};          // the group's other files, by name, in the order they were recorded
    std::optional<QString> target{}; // where the group's first placed file is; none when nothing was placed or one failed
    bool failed = false;
    std::vector<std::size_t> rows{}; // the log rows told by this line, oldest first
};

// The log's lines as a summary shows them: groups with a failed file first, then the other groups, both in the
// order their first row was recorded, then the rows about no device file in their order. One pass over the log.
[[nodiscard]] std::vector<LogGroup> groupLog(const LogList &log);

} // namespace tarvane::app
