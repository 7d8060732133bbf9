#include "app/services/transfer_service.h"

#include "app/services/file_failure.h"
#include "app/services/file_system.h"
#include "app/services/file_system_error.h"
#include "app/services/log_service.h"
#include "app/services/naming_service.h"
#include "app/services/path_join.h"
#include "app/services/transfer_cancelled.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"
#include "engine/event_channel.h"
#include "protocol/bridge_protocol.h"
#include "protocol/sha256.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

namespace key = protocol::key;

const QString kStagingFolderName = u".tarvane_staging"_s;
const QString kPartialSuffix = u".partial"_s;

const QString kNoDestination = u"No destination folder selected."_s;
const QString kAnotherRun = u"Another transfer is using this folder. Wait for it to finish or choose another folder."_s;
const QString kDisconnected = u"The device was disconnected. Reconnect it and start again; finished files are skipped."_s;
const QString kDeletionRefused = u"This device does not allow deletion - copying only; originals stay on the device."_s;

const QString kDeletedFromDevice = u"deleted from device"_s;
const QString kKeptCopyOnly = u"kept on device (copy-only mode)"_s;
const QString kKeptNotPermitted = u"kept on device (deletion not permitted)"_s;
const QString kKeptGroupIncomplete = u"kept on device (group incomplete)"_s;
const QString kKeptSizeUnknown = u"kept on device (size not reported by the device)"_s;
const QString kKeptGroupSizeUnknown = u"kept on device (a file of its group has no size reported by the device)"_s;

const QString kVerificationFailed = u"verification failed: the copy on disk differs from what the device sent"_s;
const QString kKeepOriginalsHint = u". On the iPhone, set Settings > Photos > Transfer to Mac or PC to Keep Originals."_s;
const QString kNoSourceDigest = u"verification failed: the copy came without a checksum of what the device sent"_s;

// ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL as the host reports them (sign-extended).
constexpr std::int64_t kDiskFullHresult = static_cast<std::int32_t>(0x80070070);
constexpr std::int64_t kHandleDiskFullHresult = static_cast<std::int32_t>(0x80070027);

// The 32-bit "too large" size that PTP devices report for objects of 4 GiB and more.
constexpr qint64 kSizeTooLarge = 4294967295;

constexpr std::string_view kStatusOk = "ok";
constexpr std::string_view kStatusCancelled = "cancelled";
constexpr std::string_view kStatusNotPermitted = "notPermitted";

// A bridge error as a text: its message, or its code when it has none.
QString bridgeErrorText(const engine::BridgeError &error)
{
    return QString::fromStdString(error.message() ? *error.message() : error.code());
}

const engine::EncodableValue *valueAt(const engine::EncodableMap &map, std::string_view name)
{
    const auto found = map.find(name);
    return found == map.end() ? nullptr : &found->second;
}

const engine::EncodableValue *valueAt(const std::optional<engine::EncodableMap> &reply, std::string_view name)
{
    return reply ? valueAt(*reply, name) : nullptr;
}

// The reply's "status", or none when the reply is absent or carries no text there.
std::optional<std::string> statusOf(const std::optional<engine::EncodableMap> &reply)
{
    const engine::EncodableValue *value = valueAt(reply, key::kStatus);
    const std::string *text = value ? value->getIf<std::string>() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The reply's "error" when it has a non-null one (even an empty text), else "no result".
QString errorTextOf(const std::optional<engine::EncodableMap> &reply)
{
    const engine::EncodableValue *value = valueAt(reply, key::kError);
    if (!value || value->isNull())
        return u"no result"_s;
    if (const std::string *text = value->getIf<std::string>())
        return QString::fromStdString(*text);
    return QString::fromStdString(engine::toDebugString(*value));
}

QString deleteFailed(const QString &reason)
{
    return u"kept on device (delete failed: "_s + reason + u')';
}

// The reply's "hresult", 0 when it has none.
std::int64_t hresultOf(const std::optional<engine::EncodableMap> &reply)
{
    std::int64_t hresult = 0;
    const engine::EncodableValue *value = valueAt(reply, key::kHresult);
    return value && value->toInt64(hresult) ? hresult : 0;
}

QString destinationFullText(const QString &destination)
{
    const qint64 free = QStorageInfo(destination).bytesAvailable();
    return u"The destination is full: %1 free."_s.arg(QLocale::c().formattedDataSize(std::max<qint64>(free, 0), 1, QLocale::DataSizeSIFormat));
}

// A size the device vouches for: one it reported, and not a stand-in for "unknown" or "too large".
bool sizeVouched(const MediaItem &item)
{
    return item.size() > 0 && item.size() != kSizeTooLarge;
}

// The host's digest of what the device sent, when the reply carries a well-formed one.
std::optional<QString> sourceDigestOf(const std::optional<engine::EncodableMap> &reply)
{
    const engine::EncodableValue *value = valueAt(reply, key::kSha256);
    const std::string *text = value ? value->getIf<std::string>() : nullptr;
    if (!text || !protocol::isSha256Hex(*text))
        return std::nullopt;
    return QString::fromStdString(*text);
}

bool isHeic(const QString &name)
{
    return name.endsWith(u".heic"_s, Qt::CaseInsensitive) || name.endsWith(u".heif"_s, Qt::CaseInsensitive);
}

// "; JPG: IMG_0001.JPG", or why there is none.
QString jpgNote(const JpgCopy &copy)
{
    switch (copy.outcome()) {
    case JpgCopy::Outcome::written:
    case JpgCopy::Outcome::alreadyPresent:
        return u"; JPG: "_s + copy.path().mid(copy.path().lastIndexOf(u'/') + 1);
    case JpgCopy::Outcome::cancelled:
        return u"; JPG: not made (transfer cancelled)"_s;
    case JpgCopy::Outcome::failed:
        break;
    }
    return u"; JPG: conversion failed ("_s + copy.problem() + u')';
}

QString stagingFolderOf(const QString &destination)
{
    return joinPath(destination, kStagingFolderName);
}

// Fire and forget: a cancel the host cannot take changes nothing for the run.
QCoro::Task<> sendCancel(WpdChannel &channel)
{
    try {
        co_await channel.cancel();
    } catch (...) {
    }
}

} // namespace

TransferService::TransferService(WpdChannel &channel, const LocalFileSystem &fileSystem, const NamingService &naming,
                                 LogService &log, Clock clock)
    : m_channel(channel)
    , m_fileSystem(fileSystem)
    , m_naming(naming)
    , m_log(log)
    , m_manifest(fileSystem)
    , m_clock(std::move(clock))
    , m_conversionPool(std::make_unique<QThreadPool>())
{
    // Beside the device reads and the hashing of each copy: half the cores, at least one.
    m_conversionPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

TransferService::~TransferService() = default;

void TransferService::prepare()
{
    m_cancelled = false;
    m_acceptingCancel = true;
}

void TransferService::cancel()
{
    if (!m_acceptingCancel)
        return;
    m_cancelled = true;
    if (m_converter)
        m_converter->cancel();
    // Only a copy can be under way on the host, and only while a run is.
    if (m_running)
        sendCancel(m_channel);
}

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

QCoro::Task<TransferState> TransferService::run(DeviceInfo device, Listener onUpdate, AppSettings settings,
                                                std::vector<MediaUnit> units)
{
    m_onUpdate = std::move(onUpdate);
    if (!m_acceptingCancel)
        prepare();
    m_running = true;
    m_deleteMode = DeleteMode::unknown;
    m_state = TransferState::starting(static_cast<std::int64_t>(units.size()), settings.copyOnly(), units);
    m_bytesPassed = 0;

    if (!settings.hasDestination()) {
        emitState(m_state.copyWith({.phase = TransferPhase::error, .message = kNoDestination}));
        finishRun();
        co_return m_state;
    }
    const QString destination = *settings.destination();
    const QString stagingFolder = stagingFolderOf(destination);

    // One run per destination, whatever process it is in: held from before the log opens to the end of clean-up.
    std::optional<QString> startFailure;
    try {
        m_lock = co_await m_fileSystem.lockStaging(stagingFolder);
        if (!m_lock)
            startFailure = kAnotherRun;
    } catch (const FileSystemError &error) {
        startFailure = u"Could not use the destination: "_s + error.text();
    }
    if (startFailure) {
        emitState(m_state.copyWith({.phase = TransferPhase::error, .message = startFailure}));
        finishRun();
        co_return m_state;
    }
    // What a killed run left behind is no one's any more.
    co_await m_fileSystem.removeStaleStagingFiles(stagingFolder);
    m_runId = QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');

    QString logPath;
    try {
        logPath = co_await m_log.open(destination);
    } catch (const FileSystemError &error) {
        startFailure = u"Could not create the transfer log: "_s + error.text();
    } catch (const std::exception &error) {
        startFailure = u"Could not create the transfer log: "_s + QString::fromUtf8(error.what());
    }
    if (startFailure) {
        co_await cleanUp(destination);
        emitState(m_state.copyWith({.phase = TransferPhase::error, .message = startFailure}));
        finishRun();
        co_return m_state;
    }
    m_manifest.open(destination, logPath);
    emitState(m_state.copyWith({.logPath = logPath}));
    m_converter = settings.convertHeicToJpg() ? std::make_unique<HeicConverter>(m_fileSystem, m_conversionPool.get()) : nullptr;
    if (m_converter && m_cancelled)
        m_converter->cancel();

    m_currentObjectId.reset();
    m_lastProgress.reset();
    m_progress = m_channel.copyProgress([this](const engine::EncodableMap &event) { onProgress(event); });

    UnitsEnd end = UnitsEnd::finished;
    std::optional<QString> failure;
    try {
        end = co_await runUnits(device, settings, units);
    } catch (const FileSystemError &error) {
        failure = error.isNoSpace() ? destinationFullText(destination) : u"Could not write to the destination: "_s + error.text();
    } catch (const std::exception &error) {
        failure = u"The transfer stopped: "_s + QString::fromUtf8(error.what());
    }

    // Every conversion has ended and every row is recorded before the log closes.
    if (m_rowsInTurn) {
        QCoro::Task<> rows = std::move(*m_rowsInTurn);
        m_rowsInTurn.reset();
        co_await std::move(rows);
    }
    m_converter.reset();
    // The end phase is published only after the clean-up, so nothing of this run (its log above all)
    // is still being closed when the caller moves on to the next transfer.
    co_await cleanUp(destination);
    if (failure)
        emitState(m_state.copyWith({.phase = TransferPhase::error, .message = failure}));
    else if (end == UnitsEnd::disconnected)
        emitState(m_state.copyWith({.phase = TransferPhase::disconnected, .message = kDisconnected}));
    else
        emitState(m_state.copyWith({.phase = m_cancelled ? TransferPhase::cancelled : TransferPhase::done,
                                    .bytesDone = m_cancelled ? std::nullopt : std::optional(m_bytesPassed),
                                    .fileProgress = 1.0}));
    finishRun();
    co_return m_state;
}

QCoro::Task<TransferService::UnitsEnd> TransferService::runUnits(const DeviceInfo &device, const AppSettings &settings,
                                                                 const std::vector<MediaUnit> &units)
{
    std::optional<UnitsEnd> end;
    std::exception_ptr error;
    try {
        end = co_await copyUnits(device, settings, units);
    } catch (...) {
        error = std::current_exception();
    }
    // However the run ends, a copy started ahead is finished and its staging file removed first.
    co_await dropCopyAhead();
    if (error)
        std::rethrow_exception(error);
    co_return *end;
}

QCoro::Task<TransferService::UnitsEnd> TransferService::copyUnits(const DeviceInfo &device, const AppSettings &settings,
                                                                  const std::vector<MediaUnit> &units)
{
    const QString destination = *settings.destination();
    for (std::size_t position = 0; position < units.size() && !m_cancelled; ++position) {
        const MediaUnit &unit = units[position];
        const QDate date = unit.primary().date() ? unit.primary().date()->date() : toQDateTime(m_clock()).date();
        const QString targetFolder = joinPath(destination, settings.layout().folderSegmentsFor(date));
        const std::vector<MediaItem> items = unit.items();
        const std::int64_t bytesAfterUnit = m_bytesPassed + unit.bytes();

        std::vector<PlacedFile> placed;
        std::vector<Conversion> conversions; // one for each placed file
        bool fileFailed = false;
        for (std::size_t index = 0; index < items.size(); ++index) {
            const MediaItem &item = items[index];
            if (m_cancelled)
                break;
            m_currentObjectId = item.objectId().toStdString();
            const std::int64_t size = std::max<std::int64_t>(item.size(), 0);
            m_fileStartBytes = m_bytesPassed;
            m_bytesPassed += size;
            const double soFar = progressSoFar(*m_currentObjectId);
            emitState(m_state.copyWith({.index = static_cast<std::int64_t>(position + 1),
                                        .bytesDone = m_fileStartBytes + std::llround(soFar * static_cast<double>(size)),
                                        .currentFile = item.name(), .fileProgress = soFar}));

            std::optional<QString> failure;
            std::optional<PlacedFile> file;
            try {
                std::optional<QCoro::Task<StagedFile>> ahead = takeCopyAhead(position, index);
                QCoro::Task<StagedFile> copy = ahead ? std::move(*ahead) : stage(device, item, destination);
                const StagedFile staged = co_await std::move(copy);
                // The device reads the next file while this one is hashed and placed.
                startCopyAhead(device, settings, units, position, items, index);
                file = co_await place(item, staged, targetFolder);
            } catch (const TransferCancelled &) {
                // The host may stop a copy on its own; that, too, ends the run without a decision.
                m_cancelled = true;
            } catch (const FileFailure &error) {
                failure = error.message();
            } catch (const FileSystemError &error) {
                // A folder blocked by a file, a name the file system refuses, a folder we may not enter: this
                // file fails, the run goes on. A full or failing disk stops everything (in run()).
                if (error.affectsWholeDestination())
                    throw;
                failure = u"could not place the file: "_s + error.text();
            }
            // Outside the file's own failures: a checksum list that cannot be written ends the run.
            if (file) {
                co_await listInManifest(*file);
                conversions.push_back(startConversion(*file));
                placed.push_back(std::move(*file));
            }
            if (m_cancelled)
                break;
            if (failure) {
                // Named, not a temporary of the co_await: g++ 12 destroys aggregate temporaries there twice.
                LogEntry::Fields row{.time = m_clock(), .source = item.name(), .target = std::nullopt, .renamedFrom = std::nullopt, .outcome = LogOutcome::failed, .detail = *failure};
                const Tally tally{.failed = 1};
                Conversion none;
                co_await recordInOrder(std::move(row), tally, std::move(none));
                fileFailed = true;
                break;
            }
        }
        m_currentObjectId.reset();
        m_bytesPassed = bytesAfterUnit; // the files a unit left early count as passed
        // A unit left early must not have one of its files placed later.
        if (m_copyAhead && m_copyAhead->unit == position)
            co_await dropCopyAhead();

        // An original may go only when every file of its unit is placed.
        if (m_cancelled || fileFailed || placed.size() != items.size()) {
            for (std::size_t i = 0; i < placed.size(); ++i)
                co_await recordPlaced(placed[i], false, kKeptGroupIncomplete, std::move(conversions[i]));
            if (m_cancelled)
                break;
            if (!co_await isConnected(device))
                co_return UnitsEnd::disconnected;
            continue;
        }

        if (!settings.copyOnly()) {
            QStringList placedPaths;
            for (const PlacedFile &file : placed)
                placedPaths.append(file.targetPath());
            // Their checksum lines too: on disk before an original goes.
            if (const std::optional<QString> manifest = m_manifest.path())
                placedPaths.append(*manifest);
            co_await m_fileSystem.syncToDisk(placedPaths);
        }
        // A size the device cannot vouch for could hide a copy cut short: the whole unit stays on the device.
        const bool unitVouched = std::all_of(placed.begin(), placed.end(), [](const PlacedFile &file) { return sizeVouched(file.item()); });
        // A cancel from here on waits until every placed file of the unit has its decision.
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const PlacedFile &file = placed[i];
            Decision decision{false, kKeptCopyOnly};
            if (!settings.copyOnly() && !sizeVouched(file.item()))
                decision = Decision{false, kKeptSizeUnknown};
            else if (!settings.copyOnly() && !unitVouched)
                decision = Decision{false, kKeptGroupSizeUnknown};
            else if (!settings.copyOnly())
                decision = co_await deleteFromDevice(device, file.item());
            co_await recordPlaced(file, decision.deleted, decision.detail, std::move(conversions[i]));
        }
    }
    co_return UnitsEnd::finished;
}

std::optional<QCoro::Task<TransferService::StagedFile>> TransferService::takeCopyAhead(std::size_t position,
                                                                                     std::size_t index)
{
    if (!m_copyAhead || m_copyAhead->unit != position || m_copyAhead->item != index)
        return std::nullopt;
    std::optional<QCoro::Task<StagedFile>> copy(std::move(m_copyAhead->staged));
    m_copyAhead.reset();
    return copy;
}

void TransferService::startCopyAhead(const DeviceInfo &device, const AppSettings &settings,
                                     const std::vector<MediaUnit> &units, std::size_t position,
                                     const std::vector<MediaItem> &items, std::size_t index)
{
    if (m_cancelled || m_copyAhead)
        return;
    std::size_t unit = position;
    std::size_t item = index + 1;
    std::optional<MediaItem> next;
    if (item < items.size()) {
        next = items[item];
    } else if (settings.copyOnly() && position + 1 < units.size()) {
        // In move mode the unit's originals are deleted next; no copy may run on the device alongside.
        unit = position + 1;
        item = 0;
        next = units[unit].primary(); // a unit's first item
    }
    // Two ids can share a staging name ("a:1", "a/1"); the staging file still being placed must not be
    // written over, so such a pair is copied one after the other.
    if (!next || stagingFileName(items[index].objectId()) == stagingFileName(next->objectId()))
        return;
    m_copyAhead.emplace(CopyAhead{.unit = unit, .item = item, .staged = stage(device, *next, *settings.destination())});
}

QCoro::Task<> TransferService::dropCopyAhead()
{
    if (!m_copyAhead)
        co_return;
    QCoro::Task<StagedFile> copy = std::move(m_copyAhead->staged);
    m_copyAhead.reset();
    std::optional<QString> stagingPath;
    try {
        const StagedFile staged = co_await std::move(copy);
        stagingPath = staged.stagingPath;
    } catch (...) {
        // A copy that failed or was cancelled has removed its staging file already.
    }
    if (!stagingPath)
        co_return;
    try {
        co_await m_fileSystem.deleteFile(*stagingPath);
    } catch (...) {
        // A staging file that stays behind holds a copy, never an original; it harms nothing.
    }
}

QCoro::Task<TransferService::StagedFile> TransferService::stage(DeviceInfo device, MediaItem item, QString destination)
{
    // Checked before anything is copied: nothing may land outside the unit's folder.
    const std::optional<QString> fileName = targetFileName(item.name());
    if (!fileName)
        throw FileFailure(u"invalid file name: \""_s + item.name() + u'"');

    const QString stagingFolder = stagingFolderOf(destination);
    // Named for this run, so no other run's staging file, nor one left by a killed run, is ever this one.
    const QString stagingPath = joinPath(stagingFolder, m_runId + u'-' + stagingFileName(item.objectId()));
    co_await m_fileSystem.createDirectory(stagingFolder);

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
    const QString &stagingPath = staged.stagingPath;
    const qint64 length = staged.length;
    const QString &fileName = staged.fileName;
    // The host left the staging file out of the page cache: this reads what the disk holds.
    const QString digest = co_await m_fileSystem.sha256(stagingPath);
    if (digest != staged.sourceDigest) {
        co_await m_fileSystem.deleteFile(stagingPath);
        throw FileFailure(kVerificationFailed);
    }
    co_await m_fileSystem.createDirectory(targetFolder);
    const QString targetPath = joinPath(targetFolder, fileName);

    const PathEntry existing = co_await m_fileSystem.entryAt(targetPath);
    if (existing == PathEntry::none) {
        co_await m_fileSystem.rename(stagingPath, targetPath);
        co_return PlacedFile({.item = item, .targetPath = targetPath, .sha256 = digest});
    }
    // Only a regular file can hold this photo already: a link, a folder or anything else at the name is
    // another thing's, and the copy takes the next free name. The existing file is only read; its digest
    // is worth computing only when the lengths agree.
    if (existing == PathEntry::regularFile && co_await m_fileSystem.length(targetPath) == length
        && co_await m_fileSystem.sha256(targetPath) == digest) {
        co_await m_fileSystem.deleteFile(stagingPath);
        co_return PlacedFile({.item = item, .targetPath = targetPath, .alreadyPresent = true, .sha256 = digest});
    }
    const QString freePath = co_await m_naming.nextFreeName(targetPath);
    co_await m_fileSystem.rename(stagingPath, freePath);
    co_return PlacedFile({.item = item, .targetPath = freePath, .renamedFrom = item.name(), .sha256 = digest});
}

QCoro::Task<> TransferService::listInManifest(const PlacedFile &file)
{
    co_await m_manifest.append(file.targetPath(), file.sha256());
    if (!m_state.manifestPath())
        emitState(m_state.copyWith({.manifestPath = m_manifest.path()}));
}

QCoro::Task<TransferService::Decision> TransferService::deleteFromDevice(const DeviceInfo &device, const MediaItem &item)
{
    if (m_deleteMode == DeleteMode::refused)
        co_return Decision{false, kKeptNotPermitted};

    std::optional<QString> bridgeFailure;
    try {
        if (m_deleteMode == DeleteMode::unknown) {
            const std::optional<bool> permitted = co_await m_channel.canDelete(device.id(), item.objectId());
            if (permitted == false) {
                refuseDeletion();
                co_return Decision{false, kKeptNotPermitted};
            }
        }
        const std::optional<engine::EncodableMap> reply = co_await m_channel.deleteObject(device.id(), item.objectId());
        const std::optional<std::string> status = statusOf(reply);
        if (status == kStatusOk) {
            m_deleteMode = DeleteMode::allowed;
            co_return Decision{true, kDeletedFromDevice};
        }
        if (status == kStatusNotPermitted) {
            refuseDeletion();
            co_return Decision{false, kKeptNotPermitted};
        }
        co_return Decision{false, deleteFailed(errorTextOf(reply))};
    } catch (const engine::BridgeError &error) {
        bridgeFailure = bridgeErrorText(error);
    }
    co_return Decision{false, deleteFailed(*bridgeFailure)};
}

void TransferService::refuseDeletion()
{
    m_deleteMode = DeleteMode::refused;
    emitState(m_state.copyWith({.deleteRefused = true, .message = kDeletionRefused}));
}

TransferService::Conversion TransferService::startConversion(const PlacedFile &placed)
{
    if (!m_converter || !isHeic(placed.item().name()))
        return std::nullopt;
    return m_converter->convert(placed.targetPath());
}

QCoro::Task<> TransferService::recordPlaced(const PlacedFile &placed, bool deleted, const QString &detail,
                                            Conversion conversion)
{
    LogOutcome outcome = deleted ? LogOutcome::moved : LogOutcome::copiedOnly;
    if (placed.alreadyPresent())
        outcome = LogOutcome::alreadyPresent;
    else if (placed.renamedFrom())
        outcome = LogOutcome::renamed;

    LogEntry::Fields row{.time = m_clock(),
                         .source = placed.item().name(),
                         .target = placed.targetPath(),
                         .renamedFrom = placed.renamedFrom(),
                         .outcome = outcome,
                         .detail = detail};
    const Tally tally{.copied = placed.alreadyPresent() ? 0 : 1,
                      .skipped = placed.alreadyPresent() ? 1 : 0,
                      .renamed = placed.renamedFrom() ? 1 : 0,
                      .deletedFromDevice = deleted ? 1 : 0,
                      .keptOnDevice = deleted ? 0 : 1};
    co_await recordInOrder(std::move(row), tally, std::move(conversion));
}

QCoro::Task<> TransferService::recordInOrder(LogEntry::Fields row, Tally tally, Conversion conversion)
{
    if (!conversion && !m_rowsInTurn) {
        LogEntry entry(std::move(row)); // named: g++ 12 destroys temporaries inside co_await twice
        co_await record(std::move(entry), tally);
        co_return;
    }
    // The unit goes on (its originals, the next files) while the JPG is made; the row follows when it is.
    std::optional<QCoro::Task<>> previous = std::move(m_rowsInTurn);
    m_rowsInTurn.emplace(recordInTurn(std::move(previous), std::move(row), tally, std::move(conversion)));
}

QCoro::Task<> TransferService::recordInTurn(std::optional<QCoro::Task<>> previous, LogEntry::Fields row, Tally tally,
                                            Conversion conversion)
{
    if (previous)
        co_await std::move(*previous);
    if (conversion) {
        const JpgCopy copy = co_await std::move(*conversion);
        row.detail += jpgNote(copy);
        std::optional<QString> unlisted;
        if (copy.exists()) {
            try {
                co_await m_manifest.append(copy.path(), copy.sha256());
            } catch (const FileSystemError &error) {
                unlisted = error.text();
            }
        }
        if (unlisted)
            row.detail += u" (not in the checksum list: "_s + *unlisted + u')';
        if (copy.outcome() == JpgCopy::Outcome::failed)
            tally.notConverted = 1;
    }
    LogEntry entry(std::move(row)); // named: g++ 12 destroys temporaries inside co_await twice
    co_await record(std::move(entry), tally);
}

QCoro::Task<> TransferService::record(LogEntry entry, Tally tally)
{
    co_await m_log.append(entry);
    // Counted against the state current now: progress may have been published while the line was written.
    const TransferState &now = m_state;
    emitState(now.copyWith({.copied = now.copied() + tally.copied,
                            .skipped = now.skipped() + tally.skipped,
                            .renamed = now.renamed() + tally.renamed,
                            .failed = now.failed() + tally.failed,
                            .deletedFromDevice = now.deletedFromDevice() + tally.deletedFromDevice,
                            .keptOnDevice = now.keptOnDevice() + tally.keptOnDevice,
                            .notConverted = now.notConverted() + tally.notConverted})
                  .withLogEntry(std::move(entry)));
}

QCoro::Task<bool> TransferService::isConnected(DeviceInfo device)
{
    const std::string id = device.id().toStdString();
    try {
        const engine::EncodableList devices = co_await m_channel.listDevices();
        for (const engine::EncodableValue &entry : devices) {
            const auto *map = entry.getIf<engine::EncodableMap>();
            const engine::EncodableValue *entryId = map ? valueAt(*map, key::kId) : nullptr;
            const std::string *text = entryId ? entryId->getIf<std::string>() : nullptr;
            if (text && *text == id)
                co_return true;
        }
    } catch (const engine::BridgeError &) {
        // A device list that cannot be read counts as the device being gone.
    }
    co_return false;
}

QCoro::Task<> TransferService::cleanUp(const QString &destination)
{
    if (m_progress) {
        m_progress->cancel();
        m_progress.reset();
    }
    if (const std::optional<QString> manifest = m_manifest.path()) {
        const QStringList paths{*manifest}; // named: g++ 12 destroys a braced temporary in co_await twice
        try {
            co_await m_fileSystem.syncToDisk(paths);
        } catch (const FileSystemError &) {
            // Every line was written; a list the disk cannot sync now is still whole for a killed program.
        }
    }
    m_manifest.close();
    co_await m_log.close();
    if (m_lock) {
        const int lock = *m_lock;
        m_lock.reset();
        const QString stagingFolder = stagingFolderOf(destination);
        co_await m_fileSystem.unlockStaging(lock, stagingFolder);
    }
}

void TransferService::onProgress(const engine::EncodableMap &event)
{
    if (!m_running || !m_currentObjectId)
        return;
    const auto objectId = event.find(key::kObjectId);
    const auto bytes = event.find(key::kBytes);
    const auto total = event.find(key::kTotal);
    if (objectId == event.end() || bytes == event.end() || total == event.end())
        return;
    const std::string *id = objectId->second.getIf<std::string>();
    std::int64_t bytesValue = 0;
    std::int64_t totalValue = 0;
    if (!id || !bytes->second.toInt64(bytesValue) || !total->second.toInt64(totalValue) || totalValue <= 0)
        return;
    m_lastProgress = {*id, static_cast<double>(bytesValue) / static_cast<double>(totalValue)};
    // A copy started ahead is shown once its file is the current one.
    if (*id == *m_currentObjectId)
        emitState(m_state.copyWith({.bytesDone = m_fileStartBytes + bytesValue, .fileProgress = m_lastProgress->second}));
}

double TransferService::progressSoFar(const std::string &objectId) const
{
    return m_lastProgress && m_lastProgress->first == objectId ? m_lastProgress->second : 0.0;
}

void TransferService::emitState(TransferState state)
{
    m_state = std::move(state);
    if (m_onUpdate)
        m_onUpdate(m_state);
}

void TransferService::finishRun()
{
    m_running = false;
    m_acceptingCancel = false;
    m_cancelled = false;
    m_currentObjectId.reset();
    m_onUpdate = nullptr;
}

} // namespace tarvane::app
