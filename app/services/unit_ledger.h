#pragma once

#include "app/services/placed_file.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tarvane::app {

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

// One unit whose every file is placed (or found already there), with what is to become of each original: kept,
// with the reason, or to be deleted.
class UnitLedger
{
public:
    struct Entry {
        PlacedFile file;
        std::optional<QString> keptBecause; // none: the original may go
    };

    explicit UnitLedger(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

    [[nodiscard]] const std::vector<Entry> &entries() const { return m_entries; }

    // Awaits makeDurable, which must put every row, checksum line and placed file of the unit on disk; then the
    // tickets for the originals that may go, in unit order. When makeDurable throws, there are none.
    [[nodiscard]] QCoro::Task<std::vector<DeletionTicket>> commit(std::function<QCoro::Task<>()> makeDurable) const;

private:
    std::vector<Entry> m_entries;
};

} // namespace tarvane::app
