/*
 * Brings files into one folder of a run and keeps that folder's records. open() yields an object
 * with its Destination only; openRecords() has to succeed before append(), list() or flush(),
 * which use the log and checksum list it makes. For a file, stageFrom() returns a Staging that
 * place() turns into a copy or a reason why there is none. Failures of a backup folder go through
 * failureWords(), which may set m_lost; stageFrom(), found(), append() and keep() look at that
 * first and leave the folder alone once it is set.
 */
#include "app/services/transfer/run_folder.h"

#include "app/services/destination/destination.h"
#include "app/services/destination_check.h"
#include "app/services/file_failure.h"
#include "app/services/log_service.h"
#include "app/services/manifest_service.h"

#include <QThreadPool>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

const QString kBackupFolder = u"Backup folder: "_s;
const QString kVerificationFailed = u"verification failed: the copy on disk differs from what the device sent"_s;
const QString kBackupVerificationFailed = u"verification failed: the backup copy on disk differs from what the device sent"_s;

} // namespace

RunFolder::RunFolder(Role role, std::unique_ptr<Destination> destination)
    : m_role(role)
    , m_destination(std::move(destination))
{
}

RunFolder::~RunFolder() = default;

QCoro::Task<RunFolder::Opened> RunFolder::open(QString path, Role role, QString runId)
{
    const bool backup = role == Role::backup;
    std::optional<QString> failure;
    std::unique_ptr<Destination> destination;
    // Refusal comes in two ways: a null Destination when another transfer has the folder, and a
    // FileSystemError when the folder cannot be used. Both end as words in Opened, so the caller
    // has only the null folder to test.
    try {
        QCoro::Task<std::unique_ptr<Destination>> opening = Destination::open(path, runId, QThreadPool::globalInstance());
        destination = co_await std::move(opening);
        if (!destination)
            failure = (backup ? kBackupFolder : QString()) + anotherTransferText();
    } catch (const FileSystemError &error) {
        failure = (backup ? u"Could not use the backup folder: "_s : u"Could not use the destination: "_s) + error.text();
    }
    if (!destination)
        co_return Opened{.folder = nullptr, .failure = failure};
    // The constructor is private, which std::make_unique could not reach.
    co_return Opened{.folder = std::unique_ptr<RunFolder>(new RunFolder(role, std::move(destination)))};
}

QString RunFolder::named(const QString &words) const
{
    return m_role == Role::backup ? kBackupFolder + words : words;
}

QCoro::Task<std::optional<QString>> RunFolder::openRecords(LocalTimestamp now)
{
    std::optional<QString> failure;
    try {
        QCoro::Task<std::unique_ptr<LogService>> creating = LogService::create(*m_destination, now);
        m_log = co_await std::move(creating);
    } catch (const FileSystemError &error) {
        failure = named(u"Could not create the transfer log: "_s + error.text());
    }
    // The checksum list is given the log's path, so it can be made only once the log exists.
    if (!failure)
        m_manifest = std::make_unique<ManifestService>(*m_destination, m_log->path());
    co_return failure;
}

QCoro::Task<RunFolder::Staging> RunFolder::stageFrom(const RunFolder &stagedIn, const StagedFile &staged, QString objectId)
{
    if (&stagedIn == this)
        co_return Staging{.name = staged.stagingName};
    if (m_lost)
        co_return Staging{.missing = m_lost};
    const QString name = m_destination->newStagingName(objectId);
    // The error is carried out of the handler because C++ allows no co_await inside a catch block,
    // and failureWords() has to be awaited.
    std::optional<FileSystemError> failure;
    try {
        co_await m_destination->stageCopyOf(*stagedIn.m_destination, staged.stagingName, name);
    } catch (const FileSystemError &error) {
        failure = error;
    }
    if (!failure)
        co_return Staging{.name = name};
    const QString why = co_await failureWords(*failure);
    co_return Staging{.missing = why};
}

QCoro::Task<RunFolder::PlacedCopy> RunFolder::place(Staging staging, const StagedFile &staged, const MediaItem &item,
                                                    QStringList folder)
{
    // The reason from stageFrom() is passed on unchanged, so a lost backup folder answers for each
    // later file with the words it was lost for.
    if (!staging.name)
        co_return PlacedCopy{.copy = {.folder = this, .missing = staging.missing}};
    // The host left the staging file out of the page cache: the copy is hashed as the disk reads it back.
    // It carries the device's date, as file managers sort by it and the next run's quick check reads it.
    // The photo may be at its name or at any free name after it (an earlier run placed it as IMG_0001_1.HEIC
    // beside a different IMG_0001.HEIC): a copy of it there again would only be a copy of a copy.
    PlacementRequest request{.stagingName = *staging.name,
                             .expectedDigest = staged.sourceDigest,
                             .length = staged.length,
                             .modified = item.date(),
                             .target = {.folder = folder, .name = staged.fileName}};
    std::optional<Placement> placement;
    std::optional<FileSystemError> failure;
    try {
        QCoro::Task<Placement> placing = m_destination->place(std::move(request));
        placement = co_await std::move(placing);
    } catch (const FileSystemError &error) {
        failure = error;
    }
    if (failure) {
        // A file that cannot be placed leaves no staging copy behind (a full disk gets its room back).
        co_await m_destination->discardStaged(*staging.name);
        if (m_role == Role::destination) {
            // A full, failing or vanished destination ends the run; anything else (a folder blocked by a file or a
            // link, a name the file system refuses) fails this file alone.
            if (failure->affectsWholeDestination())
                throw *failure;
            co_return PlacedCopy{.copy = {.folder = this, .missing = u"could not place the file: "_s + failure->text()}};
        }
        const QString why = co_await failureWords(*failure);
        co_return PlacedCopy{.copy = {.folder = this, .missing = why}};
    }
    // A mismatch arrives as an outcome, not as an exception: it costs this copy alone, and a
    // backup folder goes on taking files.
    if (placement->outcome == Placement::Outcome::differs)
        co_return PlacedCopy{.copy = {.folder = this, .missing = m_role == Role::destination ? kVerificationFailed : kBackupVerificationFailed}};
    // The name is the one the placement chose, which may differ from staged.fileName. The request
    // took a copy of folder, so it can be moved here; the path is made before target is moved in
    // turn.
    FileTarget target{.folder = std::move(folder), .name = placement->name};
    QString path = m_destination->pathOf(target);
    co_return PlacedCopy{.copy = {.folder = this,
                                  .target = std::move(target),
                                  .path = std::move(path),
                                  .written = placement->outcome == Placement::Outcome::placed},
                         .head = placement->head};
}

// Describes the copy without looking at the disk: the caller must know that the file is there.
// written stays false, so it counts as present already.
FolderCopy RunFolder::found(const QStringList &folder, const QString &name) const
{
    if (m_lost)
        return {.folder = this, .missing = m_lost};
    FileTarget target{.folder = folder, .name = name};
    QString path = m_destination->pathOf(target);
    return {.folder = this, .target = std::move(target), .path = std::move(path)};
}

QString RunFolder::pathOf(const FolderCopy &copy) const
{
    return copy.path.isEmpty() ? m_destination->pathOf(copy.target) : copy.path;
}

// The result has one entry per item, none where nothing was held or the file no longer matches.
// Only held files are looked up, and indexes leads each answer back: with places for items 0 and 2
// of three, targets has two entries, indexes is {0, 2}, and chains[1] decides found[2]. A shorter
// held leaves the items past its end at none.
QCoro::Task<std::vector<std::optional<HeldFile>>> RunFolder::stillThere(const std::vector<MediaItem> &items,
                                                                        std::vector<std::optional<HeldFile>> held) const
{
    std::vector<std::optional<HeldFile>> found(items.size());
    std::vector<FileTarget> targets;
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < items.size() && i < held.size(); ++i) {
        if (!held[i])
            continue;
        targets.push_back({.folder = held[i]->folder, .name = held[i]->name});
        indexes.push_back(i);
    }
    QCoro::Task<std::vector<NameChain>> reading = m_destination->nameChains(std::move(targets));
    const std::vector<NameChain> chains = co_await std::move(reading);
    for (std::size_t k = 0; k < indexes.size() && k < chains.size(); ++k) {
        const MediaItem &item = items[indexes[k]];
        NameChain chain = chains[k];
        // The minimum also keeps an empty chain empty; resizing it to 1 would add an entry for a
        // file that is not there.
        chain.taken.resize(std::min<std::size_t>(chain.taken.size(), 1)); // that very name, not the ones after it
        if (quickMatch(chain, item.size(), item.date(), m_destination->traits().fatTimes))
            found[indexes[k]] = held[indexes[k]];
    }
    co_return found;
}

void RunFolder::append(const LogEntry &entry)
{
    if (!m_lost)
        m_log->append(entry);
}

// Adds the checksum line only; a folder enters m_foldersToSync through written().
void RunFolder::list(const FolderCopy &copy, const QString &sha256)
{
    if (copy.missing)
        return;
    list(relativePath(copy.target), sha256);
}

void RunFolder::list(const QString &relativePath, const QString &sha256)
{
    m_manifest->append(relativePath, sha256);
}

QCoro::Task<> RunFolder::flush(bool durable)
{
    co_await m_manifest->flush(durable);
    co_await m_log->flush(durable);
    // A flush that is not durable leaves the set as it is, so the folders add up until the next
    // durable one. Being a set, it has a folder synced once however many files it received.
    if (durable) {
        std::vector<QStringList> folders(m_foldersToSync.begin(), m_foldersToSync.end());
        // Emptied before the await, so a folder that receives a file during the sync stays noted
        // for the next flush.
        m_foldersToSync.clear();
        co_await m_destination->syncFolders(std::move(folders));
    }
}

QCoro::Task<bool> RunFolder::keep(bool durable)
{
    if (m_role == Role::destination) {
        co_await flush(durable);
        co_return true;
    }
    if (m_lost)
        co_return false;
    std::optional<FileSystemError> error;
    try {
        co_await flush(durable);
    } catch (const FileSystemError &failed) {
        error = failed;
    }
    if (!error)
        co_return true;
    // failureWords() has already lost the folder if the error concerns all of it; lose() then does
    // nothing and the first reason stands. For a lesser error, the call to lose() is what ends the
    // folder's use.
    const QString why = co_await failureWords(*error);
    // Records that cannot be written leave the backup folder's copies unvouched for.
    lose(why);
    co_return false;
}

// Needs no records, so a run that failed in openRecords() can still close its folders.
QCoro::Task<> RunFolder::close()
{
    co_await m_destination->close();
}

// More than wording: it decides whether the error costs one file or the whole backup folder, and
// in the second case loses the folder before returning.
QCoro::Task<QString> RunFolder::failureWords(FileSystemError error)
{
    // A file that fails may be the first sign that the backup folder itself went (removed, or swapped for a link).
    std::optional<FileSystemError> whole;
    if (error.affectsWholeDestination()) {
        whole = error;
    } else {
        try {
            // Throws when the folder is no longer in place. An error that seemed to concern one
            // file is then replaced by this one, and the folder is lost instead of failing file by
            // file.
            co_await m_destination->ensureInPlace();
        } catch (const FileSystemError &moved) {
            whole = moved;
        }
    }
    // The folder itself is sound, so m_lost stays unset and the next file is tried as usual.
    if (!whole)
        co_return u"could not place the file: "_s + error.text();
    QString why = whole->text();
    if (whole->isDestinationMoved())
        why = u"the backup folder was moved or removed"_s;
    else if (whole->isReadOnly())
        why = u"the backup folder's drive became read-only"_s;
    else if (whole->isNoSpace())
        why = u"the backup folder's drive is full"_s;
    lose(why);
    co_return why;
}

void RunFolder::lose(const QString &why)
{
    if (m_lost || m_role == Role::destination)
        return;
    // Set before the handler runs, so takesFiles() is already false when the handler asks; the
    // check above makes later calls return early, which keeps the handler to a single call.
    m_lost = why;
    if (m_onLost)
        m_onLost(*this, why);
}

} // namespace tarvane::app
