#pragma once

#include <QString>

#include <optional>

namespace tarvane::app {

// The summary's lines for the log and the checksum list. A folder is written out once: a file in a folder already
// named above goes by its name, "Log: transfer-log-1.csv, in the destination folder", "Checksums:
// transfer-log-1.sha256, beside the log"; anything else by its whole path. Empty for a file the run did not write.
struct RunPathLines {
    QString log{};
    QString checksums{};
};

// namedFolder: the folder a line above already names in full (the destination, in the files line), if any.
[[nodiscard]] RunPathLines runPathLines(const std::optional<QString> &logPath, const std::optional<QString> &checksumsPath,
                                        const std::optional<QString> &namedFolder);

} // namespace tarvane::app
