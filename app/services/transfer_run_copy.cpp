#include "app/services/transfer_run.h"

#include "app/services/bridge_error_text.h"
#include "app/services/content_kind.h"
#include "app/services/destination/destination.h"
#include "app/services/file_failure.h"
#include "app/services/file_system_error.h"
#include "app/services/free_name.h"
#include "app/services/run_folder.h"
#include "app/services/transfer_cancelled.h"
#include "app/services/size_vouched.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"
#include "protocol/hresult_codes.h"

#include <cerrno>

// Copying a file from the device into the staging folder, checking the copy, and placing it under its name in its
// dated folder.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

const QString kVerificationFailed = u"verification failed: the copy on disk differs from what the device sent"_s;
const QString kBackupVerificationFailed = u"verification failed: the backup copy on disk differs from what the device sent"_s;
const QString kKeepOriginalsHint = u". On the iPhone, set Settings > Photos > Transfer to Mac or PC to Keep Originals."_s;
const QString kNoSourceDigest = u"verification failed: the copy came without a checksum of what the device sent"_s;
const QString kTooLargeForDrive =
    u"copy failed: the file is larger than the destination drive can hold in one file (FAT32 drives hold up to 4 GB a file)"_s;

} // namespace

QCoro::Task<StagedFile> TransferRun::stage(MediaItem item)
{
    // Checked before anything is copied: nothing may land outside the unit's folder.
    const std::optional<QString> fileName = placedFileName(item.name(), item.nameEscaped(), m_main->destination->traits().restrictedNames);
    if (!fileName)
        throw FileFailure(u"invalid file name: \""_s + item.name() + u'"');

    // Named for this run and numbered, so two read-ahead copies never share one and no other run's file is ever it.
    const QString stagingName = m_main->destination->newStagingName(item.objectId());
    // Nothing is awaited before the request goes out, so the host gets the copies in the order the queue asks.
    CopyResult reply;
    std::optional<QString> bridgeFailure;
    try {
        reply = co_await m_channel.copyObject(m_device.id(), item.objectId(), m_main->destination->stagingPath(stagingName));
    } catch (const engine::BridgeError &error) {
        bridgeFailure = u"copy failed: "_s + bridgeErrorText(error);
    }
    if (bridgeFailure) {
        co_await m_main->destination->discardStaged(stagingName);
        throw FileFailure(*bridgeFailure);
    }

    // A cancel that arrived while the copy ran wins even over a finished copy.
    if (reply.outcome == ObjectOutcome::cancelled || m_cancelled) {
        co_await m_main->destination->discardStaged(stagingName);
        throw TransferCancelled();
    }
    if (reply.outcome != ObjectOutcome::ok) {
        co_await m_main->destination->discardStaged(stagingName);
        // The disk, not the device, failed: no other file can fare better.
        namespace hresult = protocol::hresult;
        if (reply.hresult == hresult::kDiskFull || reply.hresult == hresult::kHandleDiskFull)
            throw FileSystemError(u"No space left on device"_s, m_main->destination->path(), ENOSPC);
        if (reply.hresult == hresult::kWriteProtected)
            throw FileSystemError(u"Read-only file system"_s, m_main->destination->path(), EROFS);
        if (reply.hresult == hresult::kFileTooLarge)
            throw FileFailure(kTooLargeForDrive);
        throw FileFailure(u"copy failed: "_s + reply.errorText);
    }

    const std::int64_t bytesWritten = reply.bytesWritten.value_or(0);
    const bool hasBytesWritten = reply.bytesWritten.has_value();
    QCoro::Task<qint64> measuring = m_main->destination->stagedLength(stagingName);
    const qint64 length = co_await std::move(measuring);
    // A size the device did not vouch for is not compared; such a copy never costs its original.
    const bool accepted = hasBytesWritten && bytesWritten == length && (!sizeVouched(item) || length == item.size());
    if (!accepted) {
        QString mismatch = u"size mismatch: expected %1 bytes, got %2"_s.arg(item.size()).arg(length);
        // An iPhone that converts photos as it sends them (its "Automatic" transfer setting) delivers bytes of
        // another kind than the name says, and so of another size; the user can turn that off. A size that is
        // merely wrong (the phone's listing, or a copy cut short) is no conversion, and the setting would not help.
        if (m_device.isApple() && hasBytesWritten && bytesWritten == length) {
            std::optional<QByteArray> head;
            try {
                QCoro::Task<QByteArray> reading = m_main->destination->stagedHead(stagingName);
                head = co_await std::move(reading);
            } catch (const FileSystemError &) {
                // Unread, the copy's kind is unknown: the size alone is said.
            }
            if (head && mismatchedContent(item.name(), *head)) {
                mismatch += kKeepOriginalsHint;
                notePhoneConverted();
            }
        }
        co_await m_main->destination->discardStaged(stagingName);
        throw FileFailure(mismatch);
    }
    const std::optional<QString> sourceDigest = reply.sourceDigest;
    if (!sourceDigest) {
        co_await m_main->destination->discardStaged(stagingName);
        throw FileFailure(kNoSourceDigest);
    }
    co_return StagedFile{.stagingName = stagingName,
                         .length = length,
                         .fileName = *fileName,
                         .sourceDigest = *sourceDigest,
                         .objectStamp = reply.objectStamp};
}

QCoro::Task<PlacedFile> TransferRun::place(const MediaItem &item, const StagedFile &staged, const QStringList &folder)
{
    // The backup's copy is made from the staging copy before that is placed (placing moves it away); each is read
    // back from its own disk against the device's digest.
    QString notBackedUp;
    std::optional<QString> backupStaging;
    if (m_backup) {
        QCoro::Task<std::optional<QString>> copying = stageBackupCopy(item, staged, notBackedUp);
        backupStaging = co_await std::move(copying);
    }

    // The host left the staging file out of the page cache: the copy is hashed as the disk reads it back.
    // It carries the device's date, as file managers sort by it and the next run's quick check reads it.
    // The photo may be at its name or at any free name after it (an earlier run placed it as IMG_0001_1.HEIC
    // beside a different IMG_0001.HEIC): a copy of it there again would only be a copy of a copy.
    PlacementRequest request{.stagingName = staged.stagingName,
                             .expectedDigest = staged.sourceDigest,
                             .length = staged.length,
                             .modified = item.date(),
                             .target = {.folder = folder, .name = staged.fileName}};
    std::optional<Placement> placement;
    std::optional<FileSystemError> failure;
    try {
        QCoro::Task<Placement> placing = m_main->destination->place(std::move(request));
        placement = co_await std::move(placing);
    } catch (const FileSystemError &error) {
        failure = error;
    }
    if (failure || placement->outcome == Placement::Outcome::differs) {
        // A file that cannot be placed leaves no staging copy behind (a full disk gets its room back); its
        // original stays on the device.
        if (failure)
            co_await m_main->destination->discardStaged(staged.stagingName);
        if (backupStaging)
            co_await m_backup->destination->discardStaged(*backupStaging);
        if (failure)
            throw *failure;
        throw FileFailure(kVerificationFailed);
    }
    const FileTarget target{.folder = folder, .name = placement->name};
    const bool alreadyPresent = placement->outcome == Placement::Outcome::alreadyPresent;
    // A phone that converts photos as it sends them gives JPEG bytes under a .HEIC name: not the original.
    const std::optional<ContentKind> converted = mismatchedContent(item.name(), placement->head);
    if (converted)
        notePhoneConverted();
    // Any name but its own (a free name, characters the drive refuses, a name cut short) is said in its row.
    const bool renamed = !alreadyPresent && placement->name != item.name();
    PlacedFile::Fields file{.item = item,
                            .targetPath = m_main->destination->pathOf(target),
                            .alreadyPresent = alreadyPresent,
                            .renamedFrom = renamed ? std::optional(item.name()) : std::nullopt,
                            .sha256 = staged.sourceDigest,
                            .objectStamp = staged.objectStamp,
                            .relativePath = relativePath(target),
                            .convertedTo = converted ? std::optional(contentKindName(*converted)) : std::nullopt};
    if (backupStaging)
        co_await placeBackupCopy(file, staged, *backupStaging, folder);
    else if (m_backup)
        file.notBackedUp = notBackedUp;
    co_return PlacedFile(std::move(file));
}

QCoro::Task<std::optional<QString>> TransferRun::stageBackupCopy(const MediaItem &item, const StagedFile &staged, QString &why)
{
    if (m_backup->lost) {
        why = *m_backup->lost;
        co_return std::nullopt;
    }
    const QString name = m_backup->destination->newStagingName(item.objectId());
    std::optional<FileSystemError> failure;
    try {
        co_await m_backup->destination->stageCopyOf(*m_main->destination, staged.stagingName, name);
    } catch (const FileSystemError &error) {
        failure = error;
    }
    if (!failure)
        co_return name;
    why = co_await backupFailure(*failure);
    co_return std::nullopt;
}

QCoro::Task<> TransferRun::placeBackupCopy(PlacedFile::Fields &file, const StagedFile &staged, QString backupStagingName,
                                           const QStringList &folder)
{
    PlacementRequest request{.stagingName = backupStagingName,
                             .expectedDigest = staged.sourceDigest,
                             .length = staged.length,
                             .modified = file.item.date(),
                             .target = {.folder = folder, .name = staged.fileName}};
    std::optional<Placement> placement;
    std::optional<FileSystemError> failure;
    try {
        QCoro::Task<Placement> placing = m_backup->destination->place(std::move(request));
        placement = co_await std::move(placing);
    } catch (const FileSystemError &error) {
        failure = error;
    }
    if (failure) {
        co_await m_backup->destination->discardStaged(backupStagingName);
        const QString why = co_await backupFailure(*failure);
        file.notBackedUp = why;
        co_return;
    }
    if (placement->outcome == Placement::Outcome::differs) {
        file.notBackedUp = kBackupVerificationFailed;
        co_return;
    }
    const FileTarget target{.folder = folder, .name = placement->name};
    file.backupPath = m_backup->destination->pathOf(target);
    file.backupRelativePath = relativePath(target);
    file.backupWritten = placement->outcome == Placement::Outcome::placed;
}

QCoro::Task<QString> TransferRun::backupFailure(FileSystemError error)
{
    // A file that fails may be the first sign that the backup folder itself went (removed, or swapped for a link).
    std::optional<FileSystemError> whole;
    if (error.affectsWholeDestination()) {
        whole = error;
    } else {
        try {
            co_await m_backup->destination->ensureInPlace();
        } catch (const FileSystemError &moved) {
            whole = moved;
        }
    }
    if (!whole)
        co_return u"could not place the file: "_s + error.text();
    QString why = whole->text();
    if (whole->isDestinationMoved())
        why = u"the backup folder was moved or removed"_s;
    else if (whole->isReadOnly())
        why = u"the backup folder's drive became read-only"_s;
    else if (whole->isNoSpace())
        why = u"the backup folder's drive is full"_s;
    loseBackup(why);
    co_return why;
}

void TransferRun::notePhoneConverted()
{
    if (!m_state.phoneConverted())
        emitState(m_state.copyWith({.phoneConverted = true}));
}

QCoro::Task<> TransferRun::ensureDestinationAfterFailure()
{
    co_await m_main->destination->ensureInPlace();
    m_destinationSeen = std::chrono::steady_clock::now();
}

QCoro::Task<> TransferRun::ensureDestinationInPlace()
{
    // Placing a file looks as well; a run of files found there unread would otherwise never look again.
    constexpr auto kLookEvery = std::chrono::seconds(1);
    if (m_destinationSeen && std::chrono::steady_clock::now() - *m_destinationSeen < kLookEvery)
        co_return;
    co_await ensureDestinationAfterFailure();
}

} // namespace tarvane::app
