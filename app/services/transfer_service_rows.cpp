#include "app/services/transfer_service.h"

#include "app/services/file_system_error.h"
#include "app/services/log_service.h"

// Recording each decision as a log row, in the order the decisions were made, and listing placed files
// in the run's checksum list. A row whose HEIC is being converted waits for its JPG; the rows after it wait their turn.

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

const QString kAlreadyAtDestination = u"already at the destination (same name, size and date)"_s;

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

} // namespace

QCoro::Task<> TransferService::listInManifest(const PlacedFile &file)
{
    // A file found by its name, size and date is not hashed again: the run that placed it listed it.
    if (file.unread())
        co_return;
    co_await m_manifest.append(file.targetPath(), file.sha256());
    if (!m_state.manifestPath())
        emitState(m_state.copyWith({.manifestPath = m_manifest.path()}));
}

TransferService::Conversion TransferService::startConversion(const PlacedFile &placed)
{
    if (!m_converter || !isHeic(placed.item().name()))
        return std::nullopt;
    return m_converter->convert(placed.targetPath());
}

QCoro::Task<> TransferService::recordUnreadable(const UnreadableParts &unreadable)
{
    for (const QString &path : unreadable.paths) {
        LogEntry::Fields row{.time = m_clock(), .source = path, .target = std::nullopt, .renamedFrom = std::nullopt,
                             .outcome = LogOutcome::failed,
                             .detail = u"the device could not read this folder; the files in it were not transferred"_s};
        const Tally tally{.failed = 1};
        Conversion none;
        co_await recordInOrder(std::move(row), tally, std::move(none));
    }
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
                         // Only copy-only runs leave files unread, so the original's fate needs no words.
                         .detail = placed.unread() ? kAlreadyAtDestination : detail};
    const Tally tally{.copied = placed.alreadyPresent() ? 0 : 1,
                      .skipped = placed.alreadyPresent() ? 1 : 0,
                      .renamed = placed.renamedFrom() ? 1 : 0,
                      .deletedFromDevice = deleted ? 1 : 0,
                      .keptOnDevice = deleted ? 0 : 1,
                      .unread = placed.unread()};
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
    // A copy-only run leaves every original on the device, so its rows need not reach the disk one by one: each
    // is handed to the system at once (a killed program keeps it) and they are synced in groups and at the end.
    // In a move, a row is flushed on its own, as it says what became of an original.
    const bool grouped = tally.unread || m_state.copyOnly();
    co_await m_log.append(entry, grouped ? AppendMode::written : AppendMode::durable);
    if (grouped && ++m_rowsUnsynced >= kRowsPerSync) {
        m_rowsUnsynced = 0;
        co_await m_log.sync();
    }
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

} // namespace tarvane::app
