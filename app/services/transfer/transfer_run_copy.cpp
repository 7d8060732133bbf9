#include "app/services/transfer/transfer_run.h"

#include "app/services/bridge_error_text.h"
#include "app/services/content_kind.h"
#include "app/services/destination/destination.h"
#include "app/services/file_failure.h"
#include "app/services/file_system_error.h"
#include "app/services/free_name.h"
#include "app/services/transfer/run_folder.h"
#include "app/services/transfer_cancelled.h"
#include "app/services/size_vouched.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"
#include "protocol/hresult_codes.h"

#include <cerrno>

// Copying a file from the device into the staging folder, checking the copy, and placing it under its name in its
// dated folder of every folder of the run.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

const QString kKeepOriginalsHint = u". On the iPhone, set Settings > Photos > Transfer to Mac or PC to Keep Originals."_s;
const QString kNoSourceDigest = u"verification failed: the copy came without a checksum of what the device sent"_s;
const QString kTooLargeForDrive =
    u"copy failed: the file is larger than the destination drive can hold in one file (FAT32 drives hold up to 4 GB a file)"_s;

} // namespace

QCoro::Task<StagedFile> TransferRun::stage(MediaItem item)
{
    // Checked before anything is copied: nothing may land outside the unit's folder.
    const std::optional<QString> fileName = placedFileName(item.name(), item.nameEscaped(), destination().destination().traits().restrictedNames);
    if (!fileName)
        throw FileFailure(u"invalid file name: \""_s + item.name() + u'"');

    // Named for this run and numbered, so two read-ahead copies never share one and no other run's file is ever it.
    const QString stagingName = destination().destination().newStagingName(item.objectId());
    // Nothing is awaited before the request goes out, so the host gets the copies in the order the queue asks.
    CopyResult reply;
    std::optional<QString> bridgeFailure;
    try {
        reply = co_await m_channel.copyObject(m_device.id(), item.objectId(), destination().destination().stagingPath(stagingName));
    } catch (const engine::BridgeError &error) {
        bridgeFailure = u"copy failed: "_s + bridgeErrorText(error);
    }
    if (bridgeFailure) {
        co_await destination().destination().discardStaged(stagingName);
        throw FileFailure(*bridgeFailure);
    }

    // A cancel that arrived while the copy ran wins even over a finished copy.
    if (reply.outcome == ObjectOutcome::cancelled || m_cancelled) {
        co_await destination().destination().discardStaged(stagingName);
        throw TransferCancelled();
    }
    if (reply.outcome != ObjectOutcome::ok) {
        co_await destination().destination().discardStaged(stagingName);
        // The disk, not the device, failed: no other file can fare better.
        namespace hresult = protocol::hresult;
        if (reply.hresult == hresult::kDiskFull || reply.hresult == hresult::kHandleDiskFull)
            throw FileSystemError(u"No space left on device"_s, destination().destination().path(), ENOSPC);
        if (reply.hresult == hresult::kWriteProtected)
            throw FileSystemError(u"Read-only file system"_s, destination().destination().path(), EROFS);
        if (reply.hresult == hresult::kFileTooLarge)
            throw FileFailure(kTooLargeForDrive);
        throw FileFailure(u"copy failed: "_s + reply.errorText);
    }

    const std::int64_t bytesWritten = reply.bytesWritten.value_or(0);
    const bool hasBytesWritten = reply.bytesWritten.has_value();
    QCoro::Task<qint64> measuring = destination().destination().stagedLength(stagingName);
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
                QCoro::Task<QByteArray> reading = destination().destination().stagedHead(stagingName);
                head = co_await std::move(reading);
            } catch (const FileSystemError &) {
                // Unread, the copy's kind is unknown: the size alone is said.
            }
            if (head && mismatchedContent(item.name(), *head)) {
                mismatch += kKeepOriginalsHint;
                notePhoneConverted();
            }
        }
        co_await destination().destination().discardStaged(stagingName);
        throw FileFailure(mismatch);
    }
    const std::optional<QString> sourceDigest = reply.sourceDigest;
    if (!sourceDigest) {
        co_await destination().destination().discardStaged(stagingName);
        throw FileFailure(kNoSourceDigest);
    }
    co_return StagedFile{.stagingName = stagingName,
                         .length = length,
                         .fileName = *fileName,
                         .sourceDigest = *sourceDigest,
                         .objectStamp = reply.objectStamp};
}

QCoro::Task<TransferRun::Placing> TransferRun::place(const MediaItem &item, const StagedFile &staged, const QStringList &folder)
{
    RunFolder &stagedIn = destination();
    std::vector<RunFolder::Staging> stagings;
    stagings.reserve(m_folderList.size());
    for (RunFolder *into : m_folderList) {
        QCoro::Task<RunFolder::Staging> copying = into->stageFrom(stagedIn, staged, item.objectId());
        stagings.push_back(co_await std::move(copying));
    }
    std::vector<RunFolder::PlacedCopy> copies;
    std::exception_ptr failure;
    try {
        QCoro::Task<RunFolder::PlacedCopy> placing = stagedIn.place(stagings.front(), staged, item, folder);
        copies.push_back(co_await std::move(placing));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || copies.front().copy.missing) {
        // A file the destination cannot take leaves no staging copy behind anywhere; its original stays on the device.
        for (std::size_t i = 1; i < stagings.size(); ++i) {
            if (stagings[i].name)
                co_await m_folderList[i]->destination().discardStaged(*stagings[i].name);
        }
        if (failure)
            std::rethrow_exception(failure);
        co_return Placing{.failure = copies.front().copy.missing};
    }
    for (std::size_t i = 1; i < m_folderList.size(); ++i) {
        QCoro::Task<RunFolder::PlacedCopy> placing = m_folderList[i]->place(stagings[i], staged, item, folder);
        copies.push_back(co_await std::move(placing));
    }

    const FolderCopy &placed = copies.front().copy;
    // A phone that converts photos as it sends them gives JPEG bytes under a .HEIC name: not the original.
    const std::optional<ContentKind> converted = mismatchedContent(item.name(), copies.front().head);
    if (converted)
        notePhoneConverted();
    // Any name but its own (a free name, characters the drive refuses, a name cut short) is said in its row.
    const bool renamed = placed.written && placed.target.name != item.name();
    PlacedFile::Fields file{.item = item,
                            .renamedFrom = renamed ? std::optional(item.name()) : std::nullopt,
                            .sha256 = staged.sourceDigest,
                            .objectStamp = staged.objectStamp,
                            .convertedTo = converted ? std::optional(contentKindName(*converted)) : std::nullopt};
    for (RunFolder::PlacedCopy &copy : copies)
        file.copies.push_back(std::move(copy.copy));
    co_return Placing{.file = PlacedFile(std::move(file))};
}

void TransferRun::notePhoneConverted()
{
    if (!m_state.phoneConverted())
        emitState(m_state.copyWith({.phoneConverted = true}));
}

QCoro::Task<> TransferRun::ensureDestinationAfterFailure()
{
    co_await destination().destination().ensureInPlace();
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
