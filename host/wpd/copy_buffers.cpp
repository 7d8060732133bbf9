/*
 * Pools read buffers for copies on several threads, with one mutex guarding the list: take reuses
 * a buffer of the same size or allocates one, and the end of its lease returns it through
 * giveBack.
 */
#include "host/wpd/copy_buffers.h"

#include <algorithm>

namespace tarvane::wpd {

CopyBuffers &CopyBuffers::instance()
{
    static CopyBuffers *const pool = new CopyBuffers;
    return *pool;
}

CopyBuffers::Lease CopyBuffers::take(std::size_t size)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_kept.rbegin(), m_kept.rend(), [size](const Kept &kept) { return kept.size == size; });
        if (found != m_kept.rend()) {
            std::unique_ptr<char[]> data = std::move(found->data);
            // A reverse iterator's base is one element further on, hence the step before
            // converting.
            m_kept.erase(std::next(found).base());
            return Lease(*this, size, std::move(data));
        }
    }
    return Lease(*this, size, std::make_unique_for_overwrite<char[]>(size));
}

void CopyBuffers::giveBack(std::size_t size, std::unique_ptr<char[]> data)
{
    // Declared before the lock, so the old buffer is freed after the mutex is released.
    std::unique_ptr<char[]> dropped;
    std::lock_guard lock(m_mutex);
    if (m_kept.size() == kKept) {
        // The oldest goes: a device whose advised buffer size changed leaves none of the old size behind for long.
        dropped = std::move(m_kept.front().data);
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back({size, std::move(data)});
}

} // namespace tarvane::wpd
