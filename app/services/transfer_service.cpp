#include "app/services/transfer_service.h"

#include "app/models/amount_text.h"
#include "app/services/bridge_reply.h"
#include "app/services/file_failure.h"
#include "app/services/file_system.h"
#include "app/services/file_system_error.h"
#include "app/services/log_service.h"
#include "app/services/path_join.h"
#include "app/services/presence_check.h"
#include "app/services/transfer_cancelled.h"
#include "app/services/transfer_service_parts.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"
#include "engine/event_channel.h"
#include "protocol/bridge_protocol.h"

#include <QRandomGenerator>
#include <QStorageInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

// The order of a run: its start (lock, log), its units one by one, the end phase and the clean-up;
// and the progress it publishes on the way.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

namespace key = protocol::key;

const QString kNoDestination = u"No destination folder selected."_s;
const QString kAnotherRun = u"Another transfer is using this folder. Wait for it to finish or choose another folder."_s;
const QString kDisconnected = u"The device was disconnected. Reconnect it and start again; finished files are skipped."_s;

const QString kKeptGroupIncomplete = u"kept on device (group incomplete)"_s;

QString destinationFullText(const QString &destination)
{
    const qint64 free = QStorageInfo(destination).bytesAvailable();
    return u"The destination is full: %1 free."_s.arg(formatBytes(std::max<qint64>(free, 0)));
}

// What the end message says when part of the device could not be listed; none when all of it could.
std::optional<QString> unreadableText(const UnreadableParts &unreadable)
{
    if (unreadable.count <= 0)
        return std::nullopt;
    if (unreadable.count == 1)
        return u"1 item on the device could not be read and was not transferred."_s;
    return u"%1 items on the device could not be read and were not transferred."_s.arg(unreadable.count);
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

TransferService::TransferService(WpdChannel &channel, const LocalFileSystem &fileSystem, LogService &log, Clock clock)
    : m_channel(channel)
    , m_fileSystem(fileSystem)
    , m_log(log)
    , m_manifest(fileSystem)
    , m_clock(std::move(clock))
    , m_conversionPool(std::make_unique<QThreadPool>())
{
    // Beside the device reads and the hashing of each copy: half the cores, at least one.
    m_conversionPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

// Defined here because the header only forward-declares DriveCheck and TransferRun, and unique_ptr
// needs the complete types to delete them.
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
QCoro::Task<TransferState> TransferService::run(DeviceInfo device, Listener onUpdate, AppSettings settings,
                                                std::vector<MediaUnit> units, UnreadableParts unreadable)
{
    m_onUpdate = std::move(onUpdate);
    if (!m_acceptingCancel)
        prepare();
    m_running = true;
    m_deleteMode = DeleteMode::unknown;
    m_state = TransferState::starting(static_cast<std::int64_t>(units.size()), settings.copyOnly(), units);
    m_bytesPassed = 0;
    m_rowsUnsynced = 0;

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
    startFailure = co_await prepareUnits(settings, units);
    if (startFailure) {
        co_await cleanUp(destination);
        emitState(m_state.copyWith({.phase = TransferPhase::error, .message = startFailure}));
        finishRun();
        co_return m_state;
    }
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
    m_copyProgress.clear();
    m_progress = m_channel.copyProgress([this](const engine::EncodableMap &event) { onProgress(event); });

    UnitsEnd end = UnitsEnd::finished;
    std::optional<QString> failure;
    try {
        co_await recordUnreadable(unreadable);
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
    const std::optional<FileSystemError> unsynced = co_await cleanUp(destination);
    if (unsynced && !failure)
        failure = u"Could not write to the destination: "_s + unsynced->text();
    if (failure)
        emitState(m_state.copyWith({.phase = TransferPhase::error, .message = failure}));
    else if (end == UnitsEnd::disconnected)
        emitState(m_state.copyWith({.phase = TransferPhase::disconnected, .message = kDisconnected}));
    else
        emitState(m_state.copyWith({.phase = m_cancelled ? TransferPhase::cancelled : TransferPhase::done,
                                    .bytesDone = m_cancelled ? std::nullopt : std::optional(m_bytesPassed),
                                    .fileProgress = 1.0,
                                    .message = unreadableText(unreadable)}));
    finishRun();
    co_return m_state;
}

QCoro::Task<std::optional<QString>> TransferService::prepareUnits(const AppSettings &settings,
                                                                  const std::vector<MediaUnit> &units)
{
    const QString destination = *settings.destination();
    const QDate today = toQDateTime(m_clock()).date();
    std::vector<std::vector<bool>> present;
    try {
        QCoro::Task<std::vector<std::vector<bool>>> finding =
            findUnitsAlreadyPresent(m_fileSystem, units, destination, settings.layout(), today);
        present = co_await std::move(finding);
    } catch (const FileSystemError &) {
        present.clear(); // nothing known: every file is read, and needs its room
    }
    std::int64_t needed = 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const std::vector<MediaItem> items = units[u].items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (present.empty() || !present[u][i])
                needed += std::max<std::int64_t>(items[i].size(), 0);
        }
    }
    // Move mode reads every file: an original goes only on a copy verified in this run.
    m_unread = settings.copyOnly() && !settings.verifyAll() ? std::move(present) : std::vector<std::vector<bool>>{};

    // A copy that would stop on a full disk halfway is refused before anything is written: 1 % to spare for
    // the log, the checksum list and the file system's own blocks.
    std::optional<qint64> free;
    try {
        QCoro::Task<std::optional<qint64>> looking = m_fileSystem.freeBytes(destination);
        free = co_await std::move(looking);
    } catch (const FileSystemError &) {
        // Room that cannot be told refuses nothing; a full disk still ends the run cleanly.
    }
    if (!free || *free >= needed + (needed + 99) / 100)
        co_return std::nullopt;
    co_return u"Not enough space in %1: %2 needed, %3 free."_s.arg(destination, formatBytes(needed), formatBytes(*free));
}

QCoro::Task<std::vector<std::optional<QString>>> TransferService::unreadOfUnit(std::size_t position,
                                                                               const std::vector<MediaItem> &items,
                                                                               const QString &targetFolder)
{
    std::vector<std::optional<QString>> unread(items.size());
    if (position >= m_unread.size() || std::ranges::find(m_unread[position], true) == m_unread[position].end())
        co_return unread;
    // Looked at again now the unit is reached: what the start found must still be there, in this unit's folder.
    std::vector<PresenceQuery> queries;
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::optional<QString> name = placedFileName(items[i].name());
        if (!m_unread[position][i] || !name)
            continue;
        queries.push_back({.targetPath = joinPath(targetFolder, *name), .size = items[i].size(), .date = items[i].date()});
        indexes.push_back(i);
    }
    QCoro::Task<std::vector<std::optional<QString>>> finding = findAlreadyPresent(m_fileSystem, std::move(queries));
    const std::vector<std::optional<QString>> found = co_await std::move(finding);
    for (std::size_t k = 0; k < indexes.size(); ++k)
        unread[indexes[k]] = found[k];
    co_return unread;
}

QCoro::Task<TransferService::UnitsEnd> TransferService::runUnits(const DeviceInfo &device, const AppSettings &settings,
                                                                 const std::vector<MediaUnit> &units)
{
    const QString destination = *settings.destination();
    m_copies = std::make_unique<CopyQueue>(
        units, settings.copyOnly(),
        [this, device, destination](const MediaItem &item) { return stage(device, item, destination); },
        [this](const StagedFile &staged) { return discardStaged(staged.stagingPath); },
        [this] { return !m_cancelled; },
        [this](CopyQueue::Position at) { return at.unit >= m_unread.size() || !m_unread[at.unit][at.item]; });
    std::optional<UnitsEnd> end;
    std::exception_ptr error;
    try {
        end = co_await copyUnits(device, settings, units);
    } catch (...) {
        error = std::current_exception();
    }
    // However the run ends, the copies read ahead are finished and their staging files removed first.
    co_await m_copies->stop();
    m_copies.reset();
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
        const QString targetFolder = unitFolder(destination, settings.layout(), unit, toQDateTime(m_clock()).date());
        const std::vector<MediaItem> items = unit.items();
        const std::int64_t bytesAfterUnit = m_bytesPassed + unit.bytes();
        QCoro::Task<std::vector<std::optional<QString>>> checking = unreadOfUnit(position, items, targetFolder);
        const std::vector<std::optional<QString>> unread = co_await std::move(checking);

        std::vector<PlacedFile> placed;
        std::vector<Conversion> conversions; // one for each placed file
        bool fileFailed = false;
        for (std::size_t index = 0; index < items.size(); ++index) {
            const MediaItem &item = items[index];
            if (m_cancelled)
                break;
            const std::int64_t size = std::max<std::int64_t>(item.size(), 0);
            if (unread[index]) {
                // Its bytes count as done; the state is published with its row.
                m_bytesPassed += size;
                m_state = m_state.copyWith({.index = static_cast<std::int64_t>(position + 1), .bytesDone = m_bytesPassed,
                                            .bytesUnread = m_state.bytesUnread() + size, .currentFile = item.name(),
                                            .fileProgress = 1.0});
                PlacedFile file({.item = item, .targetPath = *unread[index], .alreadyPresent = true, .unread = true});
                conversions.push_back(startConversion(file));
                placed.push_back(std::move(file));
                continue;
            }
            m_currentObjectId = item.objectId().toStdString();
            m_fileStartBytes = m_bytesPassed;
            m_bytesPassed += size;
            const double soFar = progressSoFar(*m_currentObjectId);
            emitState(m_state.copyWith({.index = static_cast<std::int64_t>(position + 1),
                                        .bytesDone = m_fileStartBytes + std::llround(soFar * static_cast<double>(size)),
                                        .currentFile = item.name(), .fileProgress = soFar}));

            std::optional<QString> failure;
            std::optional<PlacedFile> file;
            try {
                // The device reads the next files while this one is hashed and placed.
                QCoro::Task<StagedFile> copy = m_copies->take({.unit = position, .item = index});
                const StagedFile staged = co_await std::move(copy);
                // A cancel wins over a copy read ahead that is not placed yet.
                if (m_cancelled) {
                    co_await discardStaged(staged.stagingPath);
                    throw TransferCancelled();
                }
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
        for (const MediaItem &item : items)
            m_copyProgress.erase(item.objectId().toStdString());
        m_bytesPassed = bytesAfterUnit; // the files a unit left early count as passed
        // A unit left early must not have one of its files placed later.
        co_await m_copies->dropUnit(position);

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
        // A cancel from here on waits until every placed file of the unit has its decision.
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Decision decision = co_await decideDeletion(device, settings, placed, i);
            co_await recordPlaced(placed[i], decision.deleted, decision.detail, std::move(conversions[i]));
        }
    }
    co_return UnitsEnd::finished;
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

QCoro::Task<std::optional<FileSystemError>> TransferService::cleanUp(const QString &destination)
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
    // Every row is on disk before the run reports its end.
    std::optional<FileSystemError> unsynced;
    try {
        co_await m_log.sync();
    } catch (const FileSystemError &error) {
        unsynced = error;
    }
    co_await m_log.close();
    if (m_lock) {
        const int lock = *m_lock;
        m_lock.reset();
        const QString stagingFolder = stagingFolderOf(destination);
        co_await m_fileSystem.unlockStaging(lock, stagingFolder);
    }
    co_return unsynced;
}

void TransferService::onProgress(const engine::EncodableMap &event)
{
    if (!m_running)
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
    const double fraction = static_cast<double>(bytesValue) / static_cast<double>(totalValue);
    m_copyProgress.insert_or_assign(*id, fraction);
    // A copy started ahead is shown once its file is the current one.
    if (m_currentObjectId && *id == *m_currentObjectId)
        emitState(m_state.copyWith({.bytesDone = m_fileStartBytes + bytesValue, .fileProgress = fraction}));
}

double TransferService::progressSoFar(const std::string &objectId) const
{
    const auto found = m_copyProgress.find(objectId);
    return found == m_copyProgress.end() ? 0.0 : found->second;
}

void TransferService::emitState(TransferState state)
{
    m_state = std::move(state);
    if (m_onUpdate)
        m_onUpdate(m_state);
}

void TransferService::finishRun()
{
    m_unread.clear();
    m_running = false;
    m_acceptingCancel = false;
    m_cancelled = false;
    m_currentObjectId.reset();
    m_onUpdate = nullptr;
}

} // namespace tarvane::app
