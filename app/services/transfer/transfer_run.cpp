#include "app/services/transfer/transfer_run.h"

#include "app/models/amount_text.h"
#include "app/services/transfer/copy_queue.h"
#include "app/services/destination/destination.h"
#include "app/services/destination/staging_names.h"
#include "app/services/destination_check.h"
#include "app/services/drive_check.h"
#include "app/services/file_system_error.h"
#include "app/services/heic_converter.h"
#include "app/services/log_service.h"
#include "app/services/manifest_service.h"
#include "app/services/pool_call.h"
#include "app/services/presence_check.h"
#include "app/services/transfer/run_folder.h"
#include "app/services/space_check.h"
#include "app/services/wpd_channel.h"
#include "engine/event_channel.h"
#include "protocol/bridge_protocol.h"

#include <QThreadPool>

#include <cmath>

// The order of a run: its start (lock, room, log), its units one by one, the end phase and the clean-up; and the
// progress it publishes on the way.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

namespace key = protocol::key;

const QString kNoDestination = u"No destination folder selected."_s;
const QString kDisconnected = u"The device was disconnected. Reconnect it and start again; finished files are skipped."_s;
const QString kBecameReadOnly = u"The destination folder became read-only during the transfer."_s;
const QString kBackupFolder = u"Backup folder: "_s;

// Fire and forget: a cancel the host cannot take changes nothing for the run.
QCoro::Task<> sendCancel(WpdChannel &channel)
{
    try {
        co_await channel.cancel();
    } catch (...) {
    }
}

} // namespace

TransferRun::TransferRun(Setup setup)
    : m_channel(setup.channel)
    , m_drives(setup.drives)
    , m_clock(std::move(setup.clock))
    , m_conversionPool(setup.conversionPool)
    , m_device(std::move(setup.plan.device))
    , m_settings(std::move(setup.settings))
    , m_units(std::move(setup.plan.units))
    , m_unreadable(std::move(setup.plan.unreadable))
    , m_route(std::move(setup.plan.route))
    , m_otherFiles(std::move(setup.plan.otherFiles))
    , m_onUpdate(std::move(setup.onUpdate))
    , m_onPlaced(std::move(setup.onPlaced))
    , m_givenBackups(std::move(setup.backups))
    , m_cancelled(setup.cancelled)
    , m_state(TransferState::starting(static_cast<std::int64_t>(m_units.size()), m_settings.copyOnly(), m_units, m_unreadable))
{
}

TransferRun::~TransferRun() = default;

void TransferRun::cancel()
{
    m_cancelled = true;
    if (m_converter)
        m_converter->cancel();
    // Only a copy can be under way on the host, and only once the run has its destination.
    if (!m_folders.empty())
        sendCancel(m_channel);
}

bool TransferRun::readsEveryFile() const
{
    // Move mode reads every file: an original goes only on a copy verified in this run.
    return !m_settings.copyOnly() || m_settings.verifyAll();
}

QCoro::Task<TransferState> TransferRun::run()
{
    const std::optional<QString> startFailure = co_await start();
    if (startFailure) {
        co_await closeFolders();
        emitState(m_state.copyWith({.phase = TransferPhase::error, .message = startFailure}));
        co_return TransferState(m_state); // a copy: QCoro 0.8 moves out of an lvalue given to co_return
    }

    m_progress = m_channel.copyProgress([this](const engine::EncodableMap &event) { onProgress(event); });
    UnitsEnd end = UnitsEnd::finished;
    std::optional<QString> failure;
    std::optional<FileSystemError> diskFailure;
    try {
        end = co_await runUnits();
    } catch (const FileSystemError &error) {
        diskFailure = error;
    } catch (const std::exception &error) {
        failure = u"The transfer stopped: "_s + QString::fromUtf8(error.what());
    }
    if (diskFailure)
        failure = co_await destinationFailureText(*diskFailure);
    failure = co_await finish(failure, end);

    if (failure)
        emitState(m_state.copyWith({.phase = TransferPhase::error, .message = failure}));
    else if (end == UnitsEnd::disconnected)
        emitState(m_state.copyWith({.phase = TransferPhase::disconnected, .message = kDisconnected}));
    else
        emitState(m_state.copyWith({.phase = m_cancelled ? TransferPhase::cancelled : TransferPhase::done,
                                    .fileIndex = m_cancelled ? std::nullopt : std::optional(m_filesPassed),
                                    .bytesDone = m_cancelled ? std::nullopt : std::optional(m_bytesPassed),
                                    .fileProgress = 1.0}));
    co_return TransferState(m_state);
}

QCoro::Task<QString> TransferRun::destinationFailureText(FileSystemError error)
{
    if (error.isDestinationMoved())
        co_return error.systemMessage();
    if (error.isReadOnly())
        co_return kBecameReadOnly;
    if (!error.isNoSpace())
        co_return u"Could not write to the destination: "_s + error.text();
    std::optional<DiskSpace> space;
    try {
        QCoro::Task<DiskSpace> looking = destination().destination().space();
        space = co_await std::move(looking);
    } catch (const FileSystemError &) {
    }
    co_return destinationFullText(space);
}

QCoro::Task<std::optional<QString>> TransferRun::start()
{
    if (!m_settings.hasDestination())
        co_return kNoDestination;
    const QString path = *m_settings.destination();
    if (const std::optional<QString> refusal = Destination::refusal(path))
        co_return refusal;
    // Before anything is made: a folder made below a drive's empty mount point would be on the system disk.
    if (std::optional<QString> missing = m_drives.problem(path))
        co_return missing;
    std::vector<QString> backups = m_givenBackups;
    if (backups.empty() && m_settings.hasBackup())
        backups.push_back(*m_settings.backup());
    const QString runId = newRunId();
    if (std::optional<QString> refusal = co_await refuseFolders(path, backups, runId))
        co_return refusal;

    // One run per folder, whatever process it is in: held from before the log opens to the end of clean-up.
    for (std::size_t i = 0; i <= backups.size(); ++i) {
        const RunFolder::Role role = i == 0 ? RunFolder::Role::destination : RunFolder::Role::backup;
        QCoro::Task<RunFolder::Opened> opening = RunFolder::open(i == 0 ? path : backups[i - 1], role, runId);
        RunFolder::Opened opened = co_await std::move(opening);
        if (!opened.folder)
            co_return opened.failure;
        opened.folder->onLost([this](const RunFolder &folder, const QString &why) { backupLost(folder, why); });
        m_folderList.push_back(opened.folder.get());
        m_folders.push_back(std::move(opened.folder));
    }

    std::optional<QString> failure = co_await checkSpace();
    if (failure)
        co_return failure;

    for (RunFolder *folder : m_folderList) {
        QCoro::Task<std::optional<QString>> opening = folder->openRecords(m_clock());
        failure = co_await std::move(opening);
        if (failure)
            co_return failure;
    }
    const std::optional<QString> firstBackup =
        m_folders.size() > 1 ? std::optional(m_folders[1]->destination().path()) : std::nullopt;
    emitState(m_state.copyWith({.logPath = destination().log().path(),
                                .destinationPath = destination().destination().path(),
                                .backupPath = firstBackup}));
    if (m_settings.convertHeicToJpg()) {
        m_converter = std::make_unique<HeicConverter>(destination().destination(), m_conversionPool);
        if (m_cancelled)
            m_converter->cancel();
    }
    recordDeviceRoute();
    recordForeignStagingEntries();
    recordOtherFiles();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TransferRun::refuseFolders(const QString &path, const std::vector<QString> &backups,
                                                               const QString &runId)
{
    for (const QString &backup : backups) {
        if (const std::optional<QString> refusal = Destination::refusal(backup))
            co_return kBackupFolder + *refusal;
        // It looks at the file system: a worker's job. Its words name the backup folder already. The run is about to
        // write into the destination, so a probe file there may tell whether the backup is it under another name.
        const QString probe = u".tarvane-probe-"_s + runId;
        QCoro::Task<std::optional<QString>> comparing = onPool(QThreadPool::globalInstance(), [path, backup, probe] {
            return backupRefusal(path, backup, probe);
        });
        if (std::optional<QString> refusal = co_await std::move(comparing))
            co_return refusal;
        if (std::optional<QString> missing = m_drives.problem(backup))
            co_return kBackupFolder + *missing;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TransferRun::checkSpace()
{
    const QDate today = toQDateTime(m_clock()).date();
    m_unitFolders.clear();
    m_unitFolders.reserve(m_units.size());
    // By the phone's dates: what a unit's capture date decides is known only once its primary is read, and these
    // serve only to count the new folder entries the run may make, which a capture date's folder adds at most once
    // per unit as the phone's date's would.
    for (const MediaUnit &unit : m_units) {
        QStringList folder = unitFolder(m_settings.layout(), unit, today);
        // Neighbouring units mostly share a folder: one copy of it serves them all (a phone of 100,000 files).
        m_unitFolders.push_back(!m_unitFolders.empty() && m_unitFolders.back() == folder ? m_unitFolders.back() : std::move(folder));
    }

    std::optional<QString> refusal;
    for (RunFolder *folder : m_folderList) {
        // JPG copies are made in the destination only.
        refusal = co_await surveyFolder(*folder, folder == m_folderList.front() && m_settings.convertHeicToJpg());
        if (refusal) {
            refusal = folder->named(*refusal);
            break;
        }
    }
    // Move mode and verify-all read every file, whatever the folders hold; else a file is left unread only when
    // every folder of the run holds it.
    m_unread.clear();
    if (!readsEveryFile()) {
        std::vector<const Presence *> presences;
        for (const RunFolder *folder : m_folderList)
            presences.push_back(&folder->present());
        m_unread = destination().present();
        for (std::size_t u = 0; u < m_unread.size(); ++u) {
            for (std::size_t i = 0; i < m_unread[u].size(); ++i) {
                if (!heldByAll(presences, u, i))
                    m_unread[u][i].reset();
            }
        }
        m_unread = compacted(std::move(m_unread));
    }
    co_return refusal;
}

QCoro::Task<std::optional<QString>> TransferRun::surveyFolder(RunFolder &folder, bool withJpgs)
{
    const QDate today = toQDateTime(m_clock()).date();
    RunFolder::Presence present;
    const Destination &destination = folder.destination();
    try {
        ChainReader read = [&destination](std::vector<FileTarget> targets) { return destination.nameChains(std::move(targets)); };
        const NameAndTimeRules rules{.restrictedNames = destination.traits().restrictedNames, .fatTimes = destination.traits().fatTimes};
        IndexReader readIndex = [&destination] { return destination.placedIndex(); };
        QCoro::Task<RunFolder::Presence> finding =
            findUnitsAlreadyPresent(std::move(read), m_units, m_settings.layout(), today, rules, std::move(readIndex));
        present = co_await std::move(finding);
    } catch (const FileSystemError &) {
        present.clear(); // nothing known: every file is read, and needs its room
    }
    folder.setPresent(compacted(std::move(present)));

    std::optional<DiskSpace> space;
    try {
        QCoro::Task<DiskSpace> looking = destination.space();
        space = co_await std::move(looking);
    } catch (const FileSystemError &) {
        // Room that cannot be told refuses nothing; a full disk still ends the run cleanly.
    }
    if (!space)
        co_return std::nullopt;
    const RunFolder::Presence &found = folder.present();
    const auto there = [&found](std::size_t u, std::size_t i) { return heldIn(found, u, i); };
    // A file missing from another folder is read, and staged here too, a read-ahead's worth at a time.
    const bool readsAll = readsEveryFile() || m_folderList.size() > 1;
    const SpaceNeed need = spaceNeeded(m_units, there, m_unitFolders, readsAll, withJpgs, space->blockSize);
    co_return spaceRefusal(need, *space, destination.path());
}

QCoro::Task<TransferRun::UnitsEnd> TransferRun::runUnits()
{
    m_copies = std::make_unique<CopyQueue>(
        m_units, m_settings.copyOnly(), [this](const MediaItem &item) { return stage(item); },
        [this](const StagedFile &staged) { return destination().destination().discardStaged(staged.stagingName); },
        [this] { return !m_cancelled; },
        [this](CopyQueue::Position at) { return !heldIn(m_unread, at.unit, at.item); });
    std::optional<UnitsEnd> end;
    std::exception_ptr error;
    try {
        end = co_await copyUnits();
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

QCoro::Task<std::optional<QString>> TransferRun::finish(std::optional<QString> failure, UnitsEnd end)
{
    if (m_progress) {
        m_progress->cancel();
        m_progress.reset();
    }
    // Every conversion has ended and every row is recorded before the records are closed.
    for (QCoro::Task<> &conversion : m_conversions)
        co_await std::move(conversion);
    m_conversions.clear();
    m_converter.reset();
    recordUnreadable(!failure && end == UnitsEnd::finished && !m_cancelled);
    // Every row and checksum line on disk before the run reports its end, even when the destination moved: they
    // go to the files the run holds open.
    try {
        co_await flushRecords(true);
    } catch (const FileSystemError &error) {
        if (!failure)
            failure = u"Could not write to the destination: "_s + error.text();
    }
    co_await closeFolders();
    co_return failure;
}

QCoro::Task<> TransferRun::closeFolders()
{
    for (RunFolder *folder : m_folderList)
        co_await folder->close();
}

void TransferRun::onProgress(const engine::EncodableMap &event)
{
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

double TransferRun::progressSoFar(const std::string &objectId) const
{
    const auto found = m_copyProgress.find(objectId);
    return found == m_copyProgress.end() ? 0.0 : found->second;
}

void TransferRun::emitState(TransferState state)
{
    m_state = std::move(state);
    if (m_onUpdate)
        m_onUpdate(m_state);
}

} // namespace tarvane::app
