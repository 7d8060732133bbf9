#pragma once

#include "app/models/local_timestamp.h"
#include "app/models/log_entry.h"
#include "app/services/destination/append_only_file.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tarvane::app {

class Destination;

// The CSV transfer log of one run: transfer-log-YYYYMMDD-HHMMSS.csv directly in the destination, its header line
// first, then one line per decision. Every run has a log of its own: when a run of the same second already has
// that name (or its checksum list's), the next free number is added ("transfer-log-20240315-093012-2.csv").
// Lines are kept until flush() hands them to the system (see AppendOnlyFile): the run flushes after each group
// of files, syncing before it deletes an original, and at its end.
class LogService
{
public:
    // Creates the run's log and writes its header line. Throws FileSystemError when it cannot be made.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<LogService>> create(const Destination &destination, LocalTimestamp now);

    [[nodiscard]] const QString &path() const { return m_file->path(); }

    // The entry's CSV line, kept until the next flush.
    void append(const LogEntry &entry);

    // Writes the lines kept so far (durable: and syncs them); throws FileSystemError: a run may not go on
    // unrecorded.
    [[nodiscard]] QCoro::Task<> flush(bool durable) { return m_file->flush(durable); }

    // "transfer-log-20240315-093012.csv" for 2024-03-15 09:30:12; with a number above 1,
    // "transfer-log-20240315-093012-2.csv".
    [[nodiscard]] static QString fileNameFor(LocalTimestamp time, int number = 1);

private:
    explicit LogService(std::unique_ptr<AppendOnlyFile> file) : m_file(std::move(file)) {}

    std::unique_ptr<AppendOnlyFile> m_file;
};

} // namespace tarvane::app
