#include "app/views/detached_call.h"

#include <cstdio>
#include <exception>

namespace tarvane::app {

namespace {

QCoro::Task<> awaitAndReport(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarvane: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "tarvane: an operation failed\n");
    }
}

} // namespace

void runDetached(QCoro::Task<> task)
{
    // The returned task may be dropped: its coroutine keeps running and frees itself when done.
    [[maybe_unused]] auto running = awaitAndReport(std::move(task));
}

} // namespace tarvane::app
