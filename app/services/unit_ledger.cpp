/*
 * Runs makeDurable to its end before building any ticket, then copies out the files without a kept
 * reason; the ledger itself stays unchanged.
 */
#include "app/services/unit_ledger.h"

namespace tarvane::app {

QCoro::Task<std::vector<DeletionTicket>> UnitLedger::commit(std::function<QCoro::Task<>()> makeDurable) const
{
    co_await makeDurable();
    std::vector<DeletionTicket> tickets;
    for (const Entry &entry : m_entries) {
        if (!entry.keptBecause)
            tickets.push_back(DeletionTicket(entry.file));
    }
    co_return tickets;
}

} // namespace tarvane::app
