#pragma once

#include "app/services/destination/append_only_file.h"
#include "app/services/destination/folder_files.h"

#include "app/services/capture_date/capture_date.h"
#include "app/services/placed_index.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace tarvane::app {

// What the destination's file system can do, learnt from probe files in the staging folder when a run opens it.
struct FileSystemTraits {
    PlaceMethod placeMethod = PlaceMethod::renameNoReplace;
    bool caseSensitive = true;     // IMG_0001.JPG and img_0001.jpg are two files
    bool restrictedNames = false;  // refuses ":" and the other characters FAT and Windows refuse in names
    bool fatTimes = false;         // keeps modification times from 1980 to 2107 only, to 2 seconds (FAT, exFAT)

    friend bool operator==(const FileSystemTraits &, const FileSystemTraits &) = default;
};

// The traits of a folder no run has opened, told without writing anything (the home screen's look at what is new
// uses them, so it finds files where a run would): the file system's kind and whether it ignores case decide; how
// a run would place a file is not told.
[[nodiscard]] FileSystemTraits observedTraits(int folder);

// A verified staging copy and where it is to go.
struct PlacementRequest {
    QString stagingName{};               // in the staging folder
    QString expectedDigest{};            // SHA-256 of what the device sent, 64 lower-case hex digits
    qint64 length = 0;                   // the staging copy's length
    std::optional<QDateTime> modified{}; // the copy's modification time to be; none leaves it as it is
    FileTarget target{};                 // the name it is to have; its folders are made when missing
};

// Where a staging copy ended up.
struct Placement {
    enum class Outcome { differs, placed, alreadyPresent };
    Outcome outcome = Outcome::differs;
    QString name{}; // the name it was placed at or found at, in the target folder; empty when it differs
    QByteArray head{}; // the copy's first bytes (see contentKindOf)
};

// A whole file read from the destination, with its modification time.
struct FileContent {
    QByteArray bytes{};
    QDateTime modified{};
};

// One destination folder, opened once for one run (see the README, "One transfer per folder"). It is made when
// missing, opened, and locked for the run: one run per destination, across processes. Every file of the run is
// then created, read, renamed and removed relative to the opened folder and its opened staging folder, never
// through a link, so a folder renamed, removed or swapped for a link mid-run never redirects a write; the run
// asks ensureInPlace() to notice such a change and stop.
//
// Opening also removes what a killed run of this program left in the staging folder (only names of our own
// pattern, see staging_names.h; anything else is left and reported by foreignStagingEntries()) and probes the file
// system (FileSystemTraits).
//
// Operations run on the pool's workers and complete on the awaiting thread. The object must outlive every
// operation; close() is awaited before it goes.
class Destination
{
public:
    // Opens and locks the destination. Completes with none while another run holds it; throws FileSystemError
    // when it cannot be made, opened or written.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<Destination>> open(QString path, QString runId, QThreadPool *pool);

    // The reason a folder may not be a destination, or none: a folder inside a staging folder would have its
    // files taken for staging files.
    [[nodiscard]] static std::optional<QString> refusal(const QString &path);

    ~Destination();
    Destination(const Destination &) = delete;
    Destination &operator=(const Destination &) = delete;

    [[nodiscard]] const QString &path() const;
    [[nodiscard]] const QString &runId() const;
    [[nodiscard]] const FileSystemTraits &traits() const;
    // Entries of the staging folder that this program did not make: left where they are.
    [[nodiscard]] const QStringList &foreignStagingEntries() const;

    // A new staging file name for a copy of the object (numbered: two read-ahead copies never share one).
    [[nodiscard]] QString newStagingName(const QString &objectId);
    // The path at which the host writes a staging file: through the opened staging folder itself, so that a
    // staging folder swapped for a link cannot send the write elsewhere.
    [[nodiscard]] QString stagingPath(const QString &stagingName) const;
    // "/photos/2024/IMG_0001.HEIC" for a target.
    [[nodiscard]] QString pathOf(const FileTarget &target) const;

    // The staging file's length; fails when there is none (or a link is there).
    [[nodiscard]] QCoro::Task<qint64> stagedLength(QString stagingName) const;
    // The staging file's first bytes (up to kHeadBytes, see contentKindOf); fails as stagedLength does.
    [[nodiscard]] QCoro::Task<QByteArray> stagedHead(QString stagingName) const;
    // Removes a staging file that will not be placed; never throws.
    [[nodiscard]] QCoro::Task<> discardStaged(QString stagingName) const;
    // When the staging file says it was taken (see readCaptureDate: bounded reads); none when it does not say or
    // cannot be opened, never through a link.
    [[nodiscard]] QCoro::Task<std::optional<CaptureDate>> stagedCaptureDate(QString stagingName) const;
    // Which files earlier runs placed here, from the checksum lists in the folder itself (see PlacedIndex).
    [[nodiscard]] QCoro::Task<PlacedIndex> placedIndex() const;

    // Places a staging copy, in one visit to a worker. Checks that the destination is still in place, reads the
    // copy back and hashes it; when that differs from the expected digest the copy is removed ("differs").
    // Otherwise it sets the copy's modification time, makes the target folder and reads the target's free-name
    // chain: a regular file of the chain with the copy's length and digest is the same file, so the copy is
    // removed ("alreadyPresent" there); else the copy takes the chain's first free name ("placed"), never
    // replacing what may have come there since. Fails with the staging copy left in place.
    [[nodiscard]] QCoro::Task<Placement> place(PlacementRequest request) const;

    // The free-name chain of each target, read in one visit to a worker. A folder that is missing (or a link)
    // gives an empty chain.
    [[nodiscard]] QCoro::Task<std::vector<NameChain>> nameChains(std::vector<FileTarget> targets) const;

    // The whole regular file at the target, never through a link.
    [[nodiscard]] QCoro::Task<FileContent> readFile(FileTarget target) const;
    // Writes bytes made by the run (a JPG copy) as a new staging file, durable before it completes; its SHA-256.
    // A failure removes what was written.
    [[nodiscard]] QCoro::Task<QString> writeStagingFile(QString stagingName, QByteArray bytes) const;

    // Copies a staging file of another destination into this one's staging folder under stagingName, durable and
    // out of the page cache, so that place() reads back what this disk holds (see copyFileAcross). Fails with
    // nothing left behind.
    [[nodiscard]] QCoro::Task<> stageCopyOf(const Destination &source, QString sourceStagingName, QString stagingName) const;

    // Removes what conversions killed under earlier versions of this program left in a folder below the destination:
    // hidden files named like ".IMG_0001.JPG.1f2e3d4c.tarvane-part". Nothing else; never fails.
    [[nodiscard]] QCoro::Task<> removeOldConversionLeftovers(QStringList folder) const;

    // Creates one of the run's own files directly in the destination, exclusively: fails with EEXIST when
    // something has that name.
    [[nodiscard]] QCoro::Task<std::unique_ptr<AppendOnlyFile>> createFile(QString name) const;

    // Makes the entries of these folders below the destination, and of the destination itself, durable.
    [[nodiscard]] QCoro::Task<> syncFolders(std::vector<QStringList> folders) const;

    [[nodiscard]] QCoro::Task<DiskSpace> space() const;

    // Throws FileSystemError::destinationMoved() when the destination's path no longer leads to the folder the
    // run opened, or its staging folder was replaced.
    [[nodiscard]] QCoro::Task<> ensureInPlace() const;

    // Removes the staging folder when it is empty and gives up the lock. Never fails.
    [[nodiscard]] QCoro::Task<> close();

    // What an opened destination holds (its folders, its lock); only its own source file sees inside.
    struct State;

private:
    explicit Destination(std::unique_ptr<State> state);

    std::unique_ptr<State> m;
};

} // namespace tarvane::app
