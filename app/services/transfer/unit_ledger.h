#pragma once

#include "app/services/delete_mode.h"
#include "app/services/transfer/placed_file.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace tarvane::app {

class RunFolder;

// Leave to delete one original: made only by UnitLedger::commit, so no code path can delete an original of a
// unit that is not wholly placed with its records on disk.
class DeletionTicket
{
public:
    [[nodiscard]] const PlacedFile &file() const { return m_file; }

private:
    friend class UnitLedger;
    explicit DeletionTicket(PlacedFile file) : m_file(std::move(file)) {}

    PlacedFile m_file;
};

// "kept on device (deletion not permitted)": the device refuses deletions.
[[nodiscard]] const QString &keptNotPermitted();
// A row's words for an original that stays for a reason said with its cause: "kept on device (<why>: <cause>)".
[[nodiscard]] QString keptOnDevice(const QString &why, const QString &cause);

// One unit whose every file is placed (or found already there) in every folder of the run, with what is to become
// of each original: kept, with the reason, or to be deleted.
class UnitLedger
{
public:
    struct Entry {
        PlacedFile file;
        std::optional<QString> keptBecause; // none: the original may go
    };
    struct Settlement {
        std::vector<DeletionTicket> tickets; // in unit order
        // The entries that were to go and stay after all, a folder having failed to keep its records: their rows
        // said they would go, so each needs a row saying what became of it.
        std::vector<std::size_t> keptAfterAll{};
    };

    UnitLedger(std::vector<PlacedFile> unit, DeleteMode mode);

    // Why each original of the unit stays, in unit order; none where it may go. The first reason that holds, of:
    // a size the device does not vouch for, one in the group; bytes the phone converted, in the group; a folder of
    // the run without a copy, in the group; a folder the device could not list whole; a device that deletes nothing.
    [[nodiscard]] static std::vector<std::optional<QString>> keptReasons(const std::vector<PlacedFile> &unit, DeleteMode mode);

    [[nodiscard]] const std::vector<Entry> &entries() const { return m_entries; }
    // The first original that is to go; none when all stay.
    [[nodiscard]] const Entry *firstToGo() const;
    // The device said it deletes nothing: every original stays.
    void deletionRefused();

    // Makes each folder's rows, checksum lines and placed files durable; then the tickets for the originals that
    // may go. A backup folder that cannot keep its records holds no copy that counts: the unit's originals stay.
    // The destination's failure is thrown (FileSystemError): then there are no tickets.
    [[nodiscard]] QCoro::Task<Settlement> commit(std::span<RunFolder *const> folders);

private:
    std::vector<Entry> m_entries;
};

} // namespace tarvane::app
