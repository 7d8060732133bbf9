/*
 * Settles for one unit whether its originals stay on the device or may be deleted. The constructor
 * gives each file a reason to stay or none, a refusal by the device can later fill in missing
 * reasons, and commit has the folders keep their records before it hands out tickets. Reasons are
 * added but never taken back, and each condition covers the whole unit, so its originals go or
 * stay together.
 */
#include "app/services/transfer/unit_ledger.h"

#include "app/services/transfer/run_folder.h"
#include "app/services/size_vouched.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

const QString kKeptSizeUnknown = u"kept on device (size not reported by the device)"_s;
const QString kKeptSizeZero = u"kept on device (the device gave no size or 0 bytes for it)"_s;
const QString kKeptSizeTooLarge = u"kept on device (the device gave 4,294,967,295 bytes, its stand-in for a size it cannot report)"_s;
const QString kKeptGroupSizeUnknown = u"kept on device (a file of its group has no size reported by the device)"_s;
const QString kKeptFolderIncomplete = u"kept on device (the device could not list this whole folder)"_s;
const QString kKeptGroupNotBackedUp = u"kept on device (another file of its group was not copied to the backup folder)"_s;
const QString kKeptConverted = u"kept on device (the phone sent a converted copy, not the original)"_s;
const QString kKeptGroupConverted = u"kept on device (the phone sent another file of its group converted, not as the original)"_s;

// For a full backup drive the row reads "kept on device (not copied to the backup folder: the
// backup folder's drive is full)".
QString keptNotBackedUp(const QString &reason)
{
    return keptOnDevice(u"not copied to the backup folder"_s, reason);
}

// Why a size does not vouch for the bytes copied, or none when it does.
std::optional<QString> sizeDoubt(const MediaItem &item)
{
    // This check alone decides whether there is a doubt; the tests after it only choose the words
    // for it.
    if (sizeVouched(item))
        return std::nullopt;
    if (item.size() == 0)
        return kKeptSizeZero;
    if (item.size() == 4294967295)
        return kKeptSizeTooLarge;
    return kKeptSizeUnknown;
}

} // namespace

QString keptOnDevice(const QString &why, const QString &cause)
{
    return u"kept on device ("_s + why + u": "_s + cause + u')';
}

const QString &keptNotPermitted()
{
    static const QString text = u"kept on device (deletion not permitted)"_s;
    return text;
}

UnitLedger::UnitLedger(std::vector<PlacedFile> unit, DeleteMode mode)
{
    // Worked out before the loop below moves the files out of the unit, while they can still be
    // read.
    std::vector<std::optional<QString>> kept = keptReasons(unit, mode);
    m_entries.reserve(unit.size());
    for (std::size_t i = 0; i < unit.size(); ++i)
        m_entries.push_back({.file = std::move(unit[i]), .keptBecause = std::move(kept[i])});
}

std::vector<std::optional<QString>> UnitLedger::keptReasons(const std::vector<PlacedFile> &unit, DeleteMode mode)
{
    // The whole unit is looked at first, so a file also answers for those after it. If the first
    // of two files has a vouched size and the second has an unvouched size of 0, the first gets
    // kKeptGroupSizeUnknown and the second kKeptSizeZero.
    const auto any = [&unit](const auto &holds) { return std::ranges::any_of(unit, holds); };
    const bool folderIncomplete = any([](const PlacedFile &file) { return !file.item().folderListedWhole(); });
    const bool groupSizeUnknown = any([](const PlacedFile &file) { return !sizeVouched(file.item()); });
    const bool groupConverted = any([](const PlacedFile &file) { return file.convertedTo().has_value(); });
    const bool groupNotBackedUp = any([](const PlacedFile &file) { return file.notInEveryFolder().has_value(); });
    std::vector<std::optional<QString>> reasons;
    reasons.reserve(unit.size());
    for (const PlacedFile &file : unit) {
        std::optional<QString> kept;
        if (const std::optional<QString> doubt = sizeDoubt(file.item()))
            kept = doubt; // a size the device cannot vouch for could hide a copy cut short
        else if (groupSizeUnknown)
            kept = kKeptGroupSizeUnknown;
        else if (file.convertedTo())
            kept = kKeptConverted; // what came is not the original the phone listed
        else if (groupConverted)
            kept = kKeptGroupConverted;
        else if (const std::optional<QString> missing = file.notInEveryFolder())
            kept = keptNotBackedUp(*missing); // one verified copy is not the two the user asked for
        else if (groupNotBackedUp)
            kept = kKeptGroupNotBackedUp;
        else if (folderIncomplete)
            kept = kKeptFolderIncomplete; // a group whose other half was never listed keeps the half it has
        else if (mode == DeleteMode::refused)
            kept = keptNotPermitted();
        reasons.push_back(std::move(kept));
    }
    return reasons;
}

// The pointer leads into m_entries, so it must not outlive the ledger, and a later
// deletionRefused() or commit() may give that entry a reason to stay.
const UnitLedger::Entry *UnitLedger::firstToGo() const
{
    const auto first = std::ranges::find_if(m_entries, [](const Entry &entry) { return !entry.keptBecause; });
    return first == m_entries.end() ? nullptr : &*first;
}

void UnitLedger::deletionRefused()
{
    for (Entry &entry : m_entries) {
        // A reason already found is more specific than the refusal and stays.
        if (!entry.keptBecause)
            entry.keptBecause = keptNotPermitted();
    }
}

QCoro::Task<UnitLedger::Settlement> UnitLedger::commit(std::span<RunFolder *const> folders)
{
    std::optional<QString> notKept;
    // Every folder is asked before any ticket is made, and a folder that reports failure does not
    // stop the ones after it from keeping their records. The first failure supplies the reason.
    for (RunFolder *folder : folders) {
        const bool kept = co_await folder->keep(true);
        // A folder that names no cause still sets notKept, so its failure holds the originals back
        // all the same.
        if (!kept && !notKept)
            notKept = folder->lost().value_or(QString());
    }
    Settlement settlement;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry &entry = m_entries[i];
        if (entry.keptBecause)
            continue;
        // notKept no longer changes here, so a settlement holds either tickets or keptAfterAll
        // indexes, never both.
        if (notKept) {
            entry.keptBecause = keptNotBackedUp(*notKept);
            settlement.keptAfterAll.push_back(i);
            continue;
        }
        // The ticket takes its own copy of the file, so the entry stays whole for later readers.
        settlement.tickets.push_back(DeletionTicket(entry.file));
    }
    co_return settlement;
}

} // namespace tarvane::app
