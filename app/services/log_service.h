#pragma once

#include "app/models/local_timestamp.h"
#include "app/models/log_entry.h"
#include "app/services/file_system.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tarvane::app {

// Owns the CSV transfer log of one run: transfer-log-YYYYMMDD-HHMMSS.csv directly in the destination.
// No file handle is held between lines, so the file is complete up to its last line at any moment.
class LogService
{
public:
    using Clock = std::function<LocalTimestamp()>;

    // The file system is shared and must outlive this service; clock gives "now" in local time.
    LogService(const LocalFileSystem &fileSystem, Clock clock);

    // Creates the destination folder when needed and appends the header line to the log file of the
    // current second (a file of the same name is appended to, never truncated). Completes with the
    // file's path; a FileSystemError leaves the log closed.
    [[nodiscard]] QCoro::Task<QString> open(QString destination);

    // Writes the entry's CSV line whole, durable before it completes; or only written (kept if the program is
    // killed), made durable by the next durable line or by sync(). A line that cannot be written fails with a
    // FileSystemError (the file keeps its complete lines only): a run may not go on unrecorded.
    // An entry appended while the log is closed is dropped.
    [[nodiscard]] QCoro::Task<> append(LogEntry entry, AppendMode mode = AppendMode::durable);

    // Makes every line written so far durable.
    [[nodiscard]] QCoro::Task<> sync();

    [[nodiscard]] QCoro::Task<> close();

    // The open log file, or none when closed.
    [[nodiscard]] const std::optional<QString> &path() const { return m_path; }

    // "transfer-log-20240315-093012.csv" for 2024-03-15 09:30:12.
    [[nodiscard]] static QString fileNameFor(LocalTimestamp time);

private:
    const LocalFileSystem &m_fileSystem;
    Clock m_clock;
    std::optional<QString> m_path;
    bool m_unsynced = false; // a line was only written since the last durable one
};

} // namespace tarvane::app
