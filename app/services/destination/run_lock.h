#pragma once

#include "app/services/destination/unique_fd.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The lock file of a run in the staging folder, for the file systems where a lock on the folder does not meet one
// taken through another spelling of its path (exFAT through FUSE gives "Photos" and "PHOTOS" an inode each), nor
// one taken on another computer (NFS, SMB). The file is created exclusively, so every spelling of the folder meets
// it, and names its run: process, the time that process started, boot and computer. One whose process is gone is
// taken over; one of a live process keeps every other run out.
namespace tarvane::app {

inline constexpr const char *kRunLockFileName = ".lock";

// Who holds a lock file, as it writes itself into it.
struct RunLockOwner {
    qint64 pid = 0;
    QByteArray processStart{}; // the process's start time since boot, in clock ticks (/proc/PID/stat)
    QByteArray bootId{};
    QByteArray host{};

    [[nodiscard]] static RunLockOwner thisProcess();
    [[nodiscard]] QByteArray text() const;
    // None for text that does not name a whole owner (cut short, or a lock file of an earlier version).
    [[nodiscard]] static std::optional<RunLockOwner> parse(const QByteArray &text);
    // Whether the process it names still runs: false for one of an earlier boot of this computer. One of another
    // computer cannot be told, and counts as running.
    [[nodiscard]] bool running() const;

    friend bool operator==(const RunLockOwner &, const RunLockOwner &) = default;
};

// Takes the lock file in the staging folder for this run; returns none while another run holds it. Blocking;
// throws FileSystemError when the lock file cannot be made or read. The descriptor returned holds the lock until
// releaseRunLock().
[[nodiscard]] std::optional<UniqueFd> acquireRunLock(int staging, const QString &stagingPath, const QString &runId);

// Whether the lock file in the staging folder (if any) is held by a running process. Blocking; never throws.
[[nodiscard]] bool runLockHeld(int staging);

// Removes the lock file while it is still held, so no later run can lock a file that is about to go.
void releaseRunLock(int staging, UniqueFd &lock);

} // namespace tarvane::app
