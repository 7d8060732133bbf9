#include "app/services/transfer_service.h"

#include "app/services/bridge_reply.h"
#include "app/services/file_failure.h"
#include "app/services/file_system.h"
#include "app/services/file_system_error.h"
#include "app/services/free_name.h"
#include "app/services/path_join.h"
#include "app/services/transfer_cancelled.h"
#include "app/services/transfer_service_parts.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"
#include "protocol/bridge_protocol.h"
#include "protocol/sha256.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

// Copying a file from the device into the staging folder, verifying the copy and placing it under its name in
// its dated folder.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

namespace key = protocol::key;

const QString kPartialSuffix = u".partial"_s;

const QString kVerificationFailed = u"verification failed: the copy on disk differs from what the device sent"_s;
const QString kKeepOriginalsHint = u". On the iPhone, set Settings > Photos > Transfer to Mac or PC to Keep Originals."_s;
const QString kNoSourceDigest = u"verification failed: the copy came without a checksum of what the device sent"_s;

// ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL as the host reports them (sign-extended).
constexpr std::int64_t kDiskFullHresult = static_cast<std::int32_t>(0x80070070);
constexpr std::int64_t kHandleDiskFullHresult = static_cast<std::int32_t>(0x80070027);

// The host's digest of what the device sent, when the reply carries a well-formed one.
std::optional<QString> sourceDigestOf(const std::optional<engine::EncodableMap> &reply)
{
    const engine::EncodableValue *value = valueAt(reply, key::kSha256);
    const std::string *text = value ? value->getIf<std::string>() : nullptr;
    if (!text || !protocol::isSha256Hex(*text))
        return std::nullopt;
    return QString::fromStdString(*text);
}

} // namespace

QString TransferService::safeFileName(const QString &text)
{
    static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_s);
    QString safe = text;
    return safe.replace(unsafe, u"_"_s);
}

QString TransferService::stagingFileName(const QString &objectId)
{
    // Well below the 255 bytes a Linux file name may have; the safe name is ASCII, one byte a character.
    constexpr qsizetype kMaxStem = 200;
    QString stem = safeFileName(objectId);
    if (stem.size() > kMaxStem) {
        const QByteArray digest = QCryptographicHash::hash(objectId.toUtf8(), QCryptographicHash::Sha256).toHex();
        stem = stem.left(kMaxStem - 65) + u'_' + QString::fromLatin1(digest);
    }
    return stem + kPartialSuffix;
}

std::optional<QString> TransferService::targetFileName(const QString &deviceName)
{
    const qsizetype cut = std::max({deviceName.lastIndexOf(u'\\'), deviceName.lastIndexOf(u'/'), deviceName.lastIndexOf(u':')});
    QString name = deviceName.mid(cut + 1);
    // A NUL would cut the path short at the operating system and place the file under another name.
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(QChar(u'\0')))
        return std::nullopt;
    return name;
}

QCoro::Task<> TransferService::discardStaged(QString stagingPath)
{
    try {
        co_await m_fileSystem.deleteFile(stagingPath);
    } catch (...) {
        // A staging file that stays behind holds a copy, never an original; it harms nothing.
    }
}

QCoro::Task<StagedFile> TransferService::stage(DeviceInfo device, MediaItem item, QString destination)
{
    // Checked before anything is copied: nothing may land outside the unit's folder.
    const std::optional<QString> fileName = targetFileName(item.name());
    if (!fileName)
        throw FileFailure(u"invalid file name: \""_s + item.name() + u'"');

    const QString stagingFolder = stagingFolderOf(destination);
    // Named for this run, so no other run's staging file, nor one left by a killed run, is ever this one;
    // numbered, so two ids with one safe name ("a:1", "a/1") can both be read ahead.
    const QString stagingName = m_runId + u'-' + QString::number(++m_stagedCount) + u'-' + stagingFileName(item.objectId());
    const QString stagingPath = joinPath(stagingFolder, stagingName);
    // The staging folder was made when the run took its lock. Nothing is awaited before the request goes
    // out, so the host gets the copies in the order the queue asks for them.
    std::optional<engine::EncodableMap> reply;
    std::optional<QString> bridgeFailure;
    try {
        reply = co_await m_channel.copyObject(device.id(), item.objectId(), stagingPath);
    } catch (const engine::BridgeError &error) {
        bridgeFailure = u"copy failed: "_s + bridgeErrorText(error);
    }
    if (bridgeFailure) {
        co_await m_fileSystem.deleteFile(stagingPath);
        throw FileFailure(*bridgeFailure);
    }

    const std::optional<std::string> status = statusOf(reply);
    // A cancel that arrived while the copy ran wins even over a finished copy.
    if (status == kStatusCancelled || m_cancelled) {
        co_await m_fileSystem.deleteFile(stagingPath);
        throw TransferCancelled();
    }
    if (status != kStatusOk) {
        co_await m_fileSystem.deleteFile(stagingPath);
        // The disk, not the device, ran out: no other file can fare better.
        if (hresultOf(reply) == kDiskFullHresult || hresultOf(reply) == kHandleDiskFullHresult)
            throw FileSystemError(u"No space left on device"_s, stagingPath, ENOSPC);
        throw FileFailure(u"copy failed: "_s + errorTextOf(reply));
    }

    std::int64_t bytesWritten = 0;
    const engine::EncodableValue *written = valueAt(reply, key::kBytesWritten);
    const bool hasBytesWritten = written && written->toInt64(bytesWritten);
    const qint64 length = co_await m_fileSystem.length(stagingPath);
    // A size the device did not vouch for is not compared; such a copy never costs its original.
    const bool accepted = hasBytesWritten && bytesWritten == length && (!sizeVouched(item) || length == item.size());
    if (!accepted) {
        co_await m_fileSystem.deleteFile(stagingPath);
        QString mismatch = u"size mismatch: expected %1 bytes, got %2"_s.arg(item.size()).arg(length);
        // An iPhone that converts photos as it sends them (its "Automatic" transfer setting) delivers other
        // bytes than it listed; the user can turn that off.
        if (device.isApple() && hasBytesWritten && bytesWritten == length)
            mismatch += kKeepOriginalsHint;
        throw FileFailure(mismatch);
    }
    const std::optional<QString> sourceDigest = sourceDigestOf(reply);
    if (!sourceDigest) {
        co_await m_fileSystem.deleteFile(stagingPath);
        throw FileFailure(kNoSourceDigest);
    }
    co_return StagedFile{.stagingPath = stagingPath, .length = length, .fileName = *fileName, .sourceDigest = *sourceDigest};
}

QCoro::Task<PlacedFile> TransferService::place(const MediaItem &item, const StagedFile &staged, const QString &targetFolder)
{
    std::optional<FileSystemError> failure;
    try {
        co_return co_await verifyAndPlace(item, staged, targetFolder);
    } catch (const FileSystemError &error) {
        failure = error;
    }
    // A file that cannot be placed leaves no staging copy behind (a full disk gets its room back); its
    // original stays on the device.
    try {
        co_await m_fileSystem.deleteFile(staged.stagingPath);
    } catch (const FileSystemError &) {
    }
    throw *failure;
}

QCoro::Task<PlacedFile> TransferService::verifyAndPlace(const MediaItem &item, const StagedFile &staged, const QString &targetFolder)
{
    // A name too long for the file system is placed shortened, and logged as renamed.
    const QString placedName = fittedName(staged.fileName);
    const QString targetPath = joinPath(targetFolder, placedName);
    const std::optional<QString> shortenedFrom = placedName == staged.fileName ? std::nullopt : std::optional(item.name());
    // The host left the staging file out of the page cache: the copy is hashed as the disk reads it back.
    // It carries the device's date, as file managers sort by it and the next run's quick check reads it.
    // The photo may be at its name or at any free name after it (an earlier run placed it as IMG_0001_1.HEIC
    // beside a different IMG_0001.HEIC): a copy of it there again would only be a copy of a copy.
    PlacementRequest request{.stagingPath = staged.stagingPath,
                             .expectedDigest = staged.sourceDigest,
                             .length = staged.length,
                             .modified = item.date(),
                             .targetPath = targetPath};
    QCoro::Task<Placement> placing = m_fileSystem.placeStagingCopy(std::move(request));
    const Placement placement = co_await std::move(placing);
    switch (placement.outcome) {
    case Placement::Outcome::differs:
        throw FileFailure(kVerificationFailed);
    case Placement::Outcome::alreadyPresent:
        co_return PlacedFile({.item = item, .targetPath = placement.path, .alreadyPresent = true, .sha256 = staged.sourceDigest});
    case Placement::Outcome::placed:
        break;
    }
    const std::optional<QString> renamedFrom = placement.path == targetPath ? shortenedFrom : std::optional(item.name());
    co_return PlacedFile({.item = item, .targetPath = placement.path, .renamedFrom = renamedFrom, .sha256 = staged.sourceDigest});
}

} // namespace tarvane::app
