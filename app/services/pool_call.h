#pragma once

#include "app/services/file_system_error.h"

#include <QAbstractEventDispatcher>
#include <QCoroTask>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

// Disk and codec work off the UI thread: onPool(pool, work) runs work on a worker of the pool and completes on
// the awaiting thread, with work's value or the FileSystemError it threw.
namespace tarvane::app {

// Worker results come back as values: the error is rethrown on the awaiting thread, not in the pool.
template<typename T>
using Outcome = std::variant<T, FileSystemError>;

// The value of an operation that has no result of its own.
struct Done {
};

template<typename T>
Outcome<T> runCatching(const std::function<T()> &work)
{
    try {
        return work();
    } catch (const FileSystemError &error) {
        return error;
    } catch (const std::exception &error) {
        return FileSystemError(QString::fromUtf8(error.what()), QString());
    }
}

// Runs work on the pool, then resumes the awaiting coroutine on its own thread through one queued call.
// A future watcher posts several events per result; for small files that cross-thread traffic cost more
// than the disk work itself.
template<typename T>
class PoolCall
{
public:
    PoolCall(QThreadPool *pool, std::function<T()> work)
        : m_pool(pool)
        , m_work(std::move(work))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QObject *awaitingThread = QAbstractEventDispatcher::instance();
        m_pool->start([this, awaiting, awaitingThread] {
            m_outcome.emplace(runCatching(m_work));
            QMetaObject::invokeMethod(awaitingThread, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        });
    }

    T await_resume()
    {
        if (auto *error = std::get_if<FileSystemError>(&*m_outcome))
            throw *error;
        return std::get<T>(std::move(*m_outcome));
    }

private:
    QThreadPool *m_pool;
    std::function<T()> m_work;
    std::optional<Outcome<T>> m_outcome;
};

// The awaiter is a named local: g++ 12 destroys temporaries inside a co_await expression twice.
template<typename T>
QCoro::Task<T> runOnPool(QThreadPool *pool, std::function<T()> work)
{
    PoolCall<T> call(pool, std::move(work));
    co_return co_await call;
}

inline QCoro::Task<> runDoneOnPool(QThreadPool *pool, std::function<Done()> work)
{
    PoolCall<Done> call(pool, std::move(work));
    co_await call;
}

// Deliberately not a coroutine: closures are built and handed over outside of any co_await (see above).
template<typename Work>
auto onPool(QThreadPool *pool, Work work)
{
    using T = std::invoke_result_t<Work>;
    if constexpr (std::is_same_v<T, Done>)
        return runDoneOnPool(pool, std::function<Done()>(std::move(work)));
    else
        return runOnPool<T>(pool, std::function<T()>(std::move(work)));
}

} // namespace tarvane::app
