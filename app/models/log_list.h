#pragma once

#include "app/models/log_entry.h"

#include <cstddef>
#include <deque>
#include <memory>

namespace tarvane::app {

// The immutable list of log entries a transfer state carries, oldest first.
//
// States of one run share a single append-only store; each list sees only the first size() entries.
// Appending to the newest list adds to the shared store (O(1) amortized), so a run of 50,000 files
// never copies 50,000 lists; appending to an older list copies its own prefix first, so neither
// list ever sees the other's entries. A deque keeps earlier entries in place while the store grows.
class LogList
{
public:
    LogList() = default;

    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] const LogEntry &operator[](std::size_t index) const { return (*m_store)[index]; }
    [[nodiscard]] const LogEntry &back() const { return (*m_store)[m_size - 1]; }

    [[nodiscard]] auto begin() const { return m_store ? m_store->cbegin() : Store::const_iterator(); }
    [[nodiscard]] auto end() const { return m_store ? m_store->cbegin() + static_cast<std::ptrdiff_t>(m_size) : Store::const_iterator(); }

    // A new list holding these entries and then entry; this list is left unchanged.
    [[nodiscard]] LogList append(LogEntry entry) const;

    friend bool operator==(const LogList &a, const LogList &b);

private:
    using Store = std::deque<LogEntry>;

    LogList(std::shared_ptr<Store> store, std::size_t size) : m_store(std::move(store)), m_size(size) {}

    std::shared_ptr<Store> m_store;
    std::size_t m_size = 0;
};

} // namespace tarvane::app
