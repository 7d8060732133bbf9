#include "app/signal_stop.h"

#include <QtGlobal>

#include <csignal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tarvane::app {

int exitCodeForStopSignal(int signal)
{
    return signal == SIGINT ? kExitInterrupted : kExitTerminated;
}

#ifdef Q_OS_UNIX

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler may touch: a lock-free atomic and a descriptor, nothing that allocates or locks.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> g_firstStopCode{0}; // 0 until the first stop signal, then the status it stands for
int g_wakeDescriptor = -1;           // the handler's end of the socket pair

void onStopSignal(int signal)
{
    int first = 0;
    if (!g_firstStopCode.compare_exchange_strong(first, exitCodeForStopSignal(signal)))
        _exit(first);
    const int savedErrno = errno;
    const char wake = 1;
    // Non-blocking: a full socket already holds a wake-up, and the handler must never wait.
    [[maybe_unused]] const ssize_t written = ::write(g_wakeDescriptor, &wake, 1);
    errno = savedErrno;
}

} // namespace

bool installStopSignals(std::function<void(int exitCode)> stop)
{
    static QSocketNotifier *notifier = nullptr; // kept until the process ends, as the module is
    if (notifier)
        return false;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    g_wakeDescriptor = ends[0];
    notifier = new QSocketNotifier(ends[1], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [stop = std::move(stop), readEnd = ends[1]] {
        char wakes[16];
        while (::read(readEnd, wakes, sizeof wakes) > 0) {
        }
        // Only the first signal comes this way; a later one ends the process in the handler.
        notifier->setEnabled(false);
        stop(g_firstStopCode.load());
    });

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the copy threads' reads and writes go on undisturbed
    for (const int signal : kStopSignals) {
        struct sigaction previous {};
        // A signal the program was started with ignored stays ignored: "nohup tarvane ..." outlives its terminal.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

#else

bool installStopSignals(std::function<void(int exitCode)>)
{
    return false;
}

#endif

} // namespace tarvane::app
