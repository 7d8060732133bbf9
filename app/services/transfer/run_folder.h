#pragma once

#include "app/models/local_timestamp.h"
#include "app/models/log_entry.h"
#include "app/models/media_item.h"
#include "app/services/file_system_error.h"
#include "app/services/transfer/placed_file.h"
#include "app/services/presence_check.h"
#include "app/services/transfer/staged_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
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
// received files since its records were last made durable. The destination and each backup folder are one of
// these: the same rules, the same code. They differ only in what a failure costs: one of the destination's ends
// the file or the run; one of a backup folder's keeps the file's original on the device, and one that concerns the
// whole backup folder (full, gone, read-only) makes it take no more files while the run goes on.
class RunFolder
{
public:
    enum class Role { destination, backup };
    using Presence = app::Presence;
    using LostHandler = std::function<void(const RunFolder &folder, const QString &why)>;
    struct Opened {
        std::unique_ptr<RunFolder> folder; // none when it cannot be used
        std::optional<QString> failure{};  // why, in words that name the folder
    };
    // A staging file of this folder's, ready to be placed; none, with why, when it could not be made.
    struct Staging {
        std::optional<QString> name{};
        std::optional<QString> missing{};
    };
    struct PlacedCopy {
        FolderCopy copy;
        QByteArray head{}; // the copy's first bytes; empty when missing
    };

    // Opens and locks the folder: one run per folder, whatever process it is in.
    [[nodiscard]] static QCoro::Task<Opened> open(QString path, Role role, QString runId);
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    [[nodiscard]] Role role() const { return m_role; }
    // Words about this folder, said as being about the backup folder when it is one.
    [[nodiscard]] QString named(const QString &words) const;
    [[nodiscard]] Destination &destination() const { return *m_destination; }
    [[nodiscard]] LogService &log() const { return *m_log; }
    [[nodiscard]] const ManifestService &manifest() const { return *m_manifest; }
    [[nodiscard]] const Presence &present() const { return m_present; }
    void setPresent(Presence present) { m_present = std::move(present); }

    // The log and the checksum list of the run; completes with why they cannot be made.
    [[nodiscard]] QCoro::Task<std::optional<QString>> openRecords(LocalTimestamp now);

    // Called once when a backup folder stops taking files.
    void onLost(LostHandler handler) { m_onLost = std::move(handler); }
    [[nodiscard]] bool takesFiles() const { return !m_lost; }
    [[nodiscard]] const std::optional<QString> &lost() const { return m_lost; }

    // Makes this folder's staging file from stagedIn's (a copy across, before stagedIn's is placed and so moved
    // away); stagedIn's own when it is this folder.
    [[nodiscard]] QCoro::Task<Staging> stageFrom(const RunFolder &stagedIn, const StagedFile &staged, QString objectId);
    // Places the staging file under the item's name (or a free name after it) in folder, read back against the
    // device's digest. A copy that cannot be placed is missing, with why; only a failure of the whole destination
    // (full, failing, moved) is thrown (FileSystemError), as it ends the run.
    [[nodiscard]] QCoro::Task<PlacedCopy> place(Staging staging, const StagedFile &staged, const MediaItem &item, QStringList folder);
    // The copy found there under name, or none when the folder takes no more files.
    [[nodiscard]] FolderCopy found(const QStringList &folder, const QString &name) const;
    [[nodiscard]] QString pathOf(const FolderCopy &copy) const;
    // Which of the files held (those with a place) are still there as the start found them, by name, each in its
    // own folder.
    [[nodiscard]] QCoro::Task<std::vector<std::optional<HeldFile>>> stillThere(const std::vector<MediaItem> &items,
                                                                              std::vector<std::optional<HeldFile>> held) const;

    // The row to this folder's log, kept until the next flush; none once it takes no more files.
    void append(const LogEntry &entry);
    // The copy's checksum line, and its folder among those to sync when it was written.
    void list(const FolderCopy &copy, const QString &sha256);
    void list(const QString &relativePath, const QString &sha256);
    void written(const QStringList &folder) { m_foldersToSync.insert(folder); }

    // Checksum lines first (a row never names a file the list does not vouch for), then the rows; durable also syncs
    // them and the folders that received files. Throws FileSystemError.
    [[nodiscard]] QCoro::Task<> flush(bool durable);
    // flush, and whether the records are written: a backup folder whose records cannot be written is lost (its
    // copies are unvouched for), one lost already writes none; the destination throws.
    [[nodiscard]] QCoro::Task<bool> keep(bool durable);
    [[nodiscard]] QCoro::Task<> close();

private:
    RunFolder(Role role, std::unique_ptr<Destination> destination);
    // A backup failure in words; one that affects the whole folder (or finds it moved) loses it.
    [[nodiscard]] QCoro::Task<QString> failureWords(FileSystemError error);
    void lose(const QString &why);

    Role m_role;
    std::unique_ptr<Destination> m_destination;
    std::unique_ptr<LogService> m_log;
    std::unique_ptr<ManifestService> m_manifest;
    Presence m_present{};
    std::set<QStringList> m_foldersToSync; // below the folder: those that received files since the last durable flush
    std::optional<QString> m_lost{};       // a backup folder only: why it takes no more files (the run goes on)
    LostHandler m_onLost;
};

} // namespace tarvane::app
