#include "host/bridge/reply_queue.h"

#include <QCoreApplication>

namespace tarvane::host {

void ReplyQueue::append(Continuation continuation)
{
    std::lock_guard lock(m_lock);
    m_pending.push_back(std::move(continuation));
}

void ReplyQueue::drain()
{
    std::vector<Continuation> batch;
    {
        std::lock_guard lock(m_lock);
        batch.swap(m_pending);
    }
    for (auto &continuation : batch)
        continuation();
}

void WindowHandle::post()
{
    // Posting under the lock is what keeps close() from racing with a post into a deleted object.
    std::lock_guard lock(m_lock);
    if (m_window)
        QCoreApplication::postEvent(m_window, new QEvent(kWpdReplyMessage));
}

void WindowHandle::close()
{
    std::lock_guard lock(m_lock);
    m_window = nullptr;
}

void PostToMainThread(const std::shared_ptr<ReplyQueue> &queue, const std::shared_ptr<WindowHandle> &window,
                      Continuation continuation)
{
    queue->append(std::move(continuation));
    window->post();
}

} // namespace tarvane::host
