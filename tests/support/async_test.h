#pragma once

// Runs coroutines to completion on the real event loop from a test, failing on a timeout instead of hanging.

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvane::test {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kDefaultTimeout = 20s;

namespace detail {

template<typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// The outcome is shared, so a coroutine abandoned after a timeout writes into live memory.
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> outcome)
{
    try {
        co_await std::move(task);
        outcome->value.emplace(true);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

} // namespace detail

struct TimedOut : std::runtime_error {
    TimedOut() : std::runtime_error("timed out waiting for the event loop") {}
};

// Spins the event loop until pred() holds; false on timeout.
template<typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = kDefaultTimeout)
{
    return QTest::qWaitFor(pred, static_cast<int>(timeout.count()));
}

// The task's value, or its exception rethrown; TimedOut when it does not finish in time.
template<typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = kDefaultTimeout)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto runner = detail::capture(std::move(task), outcome);
    if (!waitUntil([&] { return outcome->done; }, timeout))
        throw TimedOut();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

inline void await(QCoro::Task<> task, std::chrono::milliseconds timeout = kDefaultTimeout)
{
    auto outcome = std::make_shared<detail::Outcome<bool>>();
    auto runner = detail::captureVoid(std::move(task), outcome);
    if (!waitUntil([&] { return outcome->done; }, timeout))
        throw TimedOut();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

} // namespace tarvane::test
