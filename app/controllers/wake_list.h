#pragma once

#include <QAbstractEventDispatcher>
#include <QMetaObject>

#include <coroutine>
#include <utility>
#include <vector>

namespace tarvane::app {

// Coroutines waiting for something to happen on the UI thread: each awaits next(), and wakeAll() resumes every one
// of them through the event loop, never from inside the caller (which may be in the middle of changing what they
// wait for, or going away). A woken coroutine looks again at what it waits for.
class WakeList
{
public:
    WakeList() = default;
    WakeList(const WakeList &) = delete;
    WakeList &operator=(const WakeList &) = delete;
    // Those still waiting are woken: they find their owner gone by their own means.
    ~WakeList() { wakeAll(); }

    struct Awaiter {
        WakeList &list;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { list.m_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    // Named before it is awaited (g++ 12 destroys temporaries of a co_await expression twice).
    [[nodiscard]] Awaiter next() { return Awaiter{*this}; }

    void wakeAll()
    {
        QObject *thread = QAbstractEventDispatcher::instance();
        for (std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
            QMetaObject::invokeMethod(thread, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace tarvane::app
