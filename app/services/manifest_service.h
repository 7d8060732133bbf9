#pragma once

#include "app/services/destination/append_only_file.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tarvane::app {

class Destination;

// The run's checksum list beside its CSV log (transfer-log-<stamp>.sha256), in the format that `sha256sum -c` reads
// from inside the destination: one line per file placed or read and found already there, its path relative to the
// destination. Lines are kept until flush() writes them (the run flushes after each group of files, and syncs the
// list with a group's files before it deletes any of its originals, and once more at its end), so the list vouches
// for every file the run reported. The file is made with its first lines: a run that placed nothing leaves no list.
class ManifestService
{
public:
    // The destination must outlive the list.
    ManifestService(const Destination &destination, const QString &logPath);

    // The line of a file at this path below the destination ("2024/IMG_0001.HEIC"), kept until the next flush.
    void append(const QString &relativePath, const QString &sha256);

    // Writes the lines kept so far, creating the list with its first ones (durable: and syncs it). Throws
    // FileSystemError when it cannot be written: a file the list cannot vouch for may not cost an original.
    [[nodiscard]] QCoro::Task<> flush(bool durable);

    // The list, once it holds a line.
    [[nodiscard]] std::optional<QString> path() const;

    // "transfer-log-20240315-093012.sha256" beside "transfer-log-20240315-093012.csv".
    [[nodiscard]] static QString pathFor(const QString &logPath);

    // One line as `sha256sum` writes it: digest, two spaces, path. A path holding a backslash or a line
    // break is escaped ("\\", "\n") and its line starts with a backslash.
    [[nodiscard]] static QByteArray lineFor(const QString &sha256, const QString &relativePath);

private:
    const Destination &m_destination;
    QString m_name;
    QByteArray m_pending;
    std::unique_ptr<AppendOnlyFile> m_file;
};

} // namespace tarvane::app
