#include "app/models/log_list.h"

#include <algorithm>

namespace tarvane::app {

LogList LogList::append(LogEntry entry) const
{
    if (m_store && m_store->size() == m_size) {
        // This is the newest list over the store: later entries belong to nobody yet.
        m_store->push_back(std::move(entry));
        return LogList(m_store, m_size + 1);
    }
    auto store = std::make_shared<Store>(begin(), end());
    store->push_back(std::move(entry));
    return LogList(std::move(store), m_size + 1);
}

bool operator==(const LogList &a, const LogList &b)
{
    if (a.m_size != b.m_size)
        return false;
    if (a.m_store == b.m_store)
        return true;
    return std::equal(a.begin(), a.end(), b.begin());
}

} // namespace tarvane::app
