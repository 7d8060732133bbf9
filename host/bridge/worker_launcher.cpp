/*
 * Runs a callable on a new thread that is detached immediately.
 */
#include "host/bridge/wpd_operations_table.h"

#include <thread>

namespace tarvane::host {

void LaunchDetachedThread(std::function<void()> body)
{
    std::thread(std::move(body)).detach();
}

} // namespace tarvane::host
