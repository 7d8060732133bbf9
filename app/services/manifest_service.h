#pragma once

#include "app/services/file_system.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvane::app {

// The run's checksum list beside its CSV log (transfer-log-<stamp>.sha256), in the format that
// `sha256sum -c` reads from inside the destination: one line per file placed or found already there,
// its path relative to the destination. Each line is written as its file is placed (a killed run loses at
// most the file it was placing); the run syncs the list to disk with a unit's files before deleting any of
// its originals, and once more at its end, so the list vouches for every file the run ever reported. The file is made with its first line: a run
// that placed nothing leaves no empty list behind.
class ManifestService
{
public:
    // The file system is shared and must outlive this service.
    explicit ManifestService(const LocalFileSystem &fileSystem);

    // Starts the list of the run whose log is at logPath, inside destination. Writes nothing yet.
    void open(const QString &destination, const QString &logPath);

    // Appends the line of a file under the destination, written whole before it completes. Throws
    // FileSystemError when it cannot be written: a file the list cannot vouch for may not cost an original.
    [[nodiscard]] QCoro::Task<> append(QString targetPath, QString sha256);

    void close();

    // The list, once it holds a line.
    [[nodiscard]] std::optional<QString> path() const;

    // "transfer-log-20240315-093012.sha256" beside "transfer-log-20240315-093012.csv".
    [[nodiscard]] static QString pathFor(const QString &logPath);

    // One line as `sha256sum` writes it: digest, two spaces, path. A path holding a backslash or a line
    // break is escaped ("\\", "\n") and its line starts with a backslash.
    [[nodiscard]] static QByteArray lineFor(const QString &sha256, const QString &relativePath);

private:
    const LocalFileSystem &m_fileSystem;
    QString m_destination;
    QString m_path;
    bool m_open = false;
    bool m_started = false;
};

} // namespace tarvane::app
