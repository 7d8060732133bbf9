#pragma once

#include <functional>

namespace tarvane::app {

// Exit statuses of a program stopped by a signal: 130 for SIGINT, as shells report an interrupted command;
// 1 for SIGTERM and SIGHUP, as for any other end that is not "done".
inline constexpr int kExitInterrupted = 130;
inline constexpr int kExitTerminated = 1;

// The exit status a stop signal stands for; kExitTerminated for any signal but SIGINT.
[[nodiscard]] int exitCodeForStopSignal(int signal);

// Turns SIGTERM, SIGINT and SIGHUP into a call of `stop` on the Qt event loop of the calling thread, with the
// status the signal stands for. The handler itself only writes one byte into a socket pair that the event loop
// watches. A second stop signal, once the first has arrived, ends the process at once with the first one's
// status: the user asked twice, and what the first one left (a staging file) is removed by the next run.
//
// Call once, on the thread whose event loop runs, before stop can be needed; a second call is refused (false).
// Where these signals do not exist it installs nothing and returns false.
bool installStopSignals(std::function<void(int exitCode)> stop);

} // namespace tarvane::app
