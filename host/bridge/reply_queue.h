#pragma once

#include <QEvent>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

namespace tarvane::host {

// The event a worker posts to the host window after queueing a continuation; the window answers it
// by draining the queue on the main thread.
inline constexpr QEvent::Type kWpdReplyMessage = static_cast<QEvent::Type>(QEvent::User + 0x42);

// A self-contained piece of work built on a worker thread and run once on the main thread.
using Continuation = std::function<void()>;

// Continuations waiting for the main thread, in the order they were added.
class ReplyQueue
{
public:
    void append(Continuation continuation);

    // Runs every continuation queued so far, outside the lock; those added meanwhile wait for the next drain.
    void drain();

private:
    std::mutex m_lock;
    std::vector<Continuation> m_pending;
};

// Where workers post kWpdReplyMessage. Once closed, posts go nowhere: a window that is gone is never touched.
class WindowHandle
{
public:
    explicit WindowHandle(QObject *window) : m_window(window) {}

    void post();
    void close();

private:
    std::mutex m_lock;
    QObject *m_window;
};

// Any thread: queues the continuation and wakes the window.
void PostToMainThread(const std::shared_ptr<ReplyQueue> &queue, const std::shared_ptr<WindowHandle> &window,
                      Continuation continuation);

} // namespace tarvane::host
