#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tarvane::app {

class Destination;
class LogService;
class ManifestService;

// One folder a run writes to, with all of the run that lives there: the opened and locked Destination, the run's
// CSV log and checksum list in it, what the quick check found in it when the run began, and the folders that
// received files since its records were last made durable. A run holds one, and a second for a backup folder:
// the same rules, a second instance.
struct RunFolder {
    using Presence = std::vector<std::vector<std::optional<QString>>>;

    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    // Checksum lines first (a row never names a file the list does not vouch for), then the rows; durable also syncs
    // them and the folders that received files. Throws FileSystemError.
    [[nodiscard]] QCoro::Task<> flushRecords(bool durable);

    std::unique_ptr<Destination> destination;
    std::unique_ptr<LogService> log;
    std::unique_ptr<ManifestService> manifest;
    Presence present{};                  // [unit][item]: the name the file was found under at the start
    std::set<QStringList> foldersToSync; // below the folder: those that received files since the last durable flush
    std::optional<QString> lost{};       // a backup folder only: why it takes no more files (the run goes on)
};

} // namespace tarvane::app
