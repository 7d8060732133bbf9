// The host program: starts the engine with the application module in one window and runs until it closes.
#include "devices/device_backend.h"
#include "engine/engine_project.h"
#include "host/shell/command_line.h"
#include "host/shell/engine_host_window.h"
#include "host/shell/window_memory.h"
#include "host/shell/window_placement.h"
#include "host/wpd/wpd_operations.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace tarvane;

namespace {

// Qt ends the process with an abort and several lines of its own when no window system answers;
// where it plainly cannot, say so in one line first.
bool displayExpected()
{
    return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments = host::CommandLineArguments(argc, argv);
    // Answered before any window exists, so they work without a display.
    const host::CommandLineCheck check = host::CheckCommandLine(arguments);
    switch (check.answer) {
    case host::CommandLineCheck::Answer::help:
        std::fputs(host::CommandLineHelp().c_str(), stdout);
        return 0;
    case host::CommandLineCheck::Answer::version:
        std::printf("tarvane %.*s\n", int(host::ProgramVersion().size()), host::ProgramVersion().data());
        return 0;
    case host::CommandLineCheck::Answer::mistake:
        std::fprintf(stderr, check.suggestHelp ? "tarvane: %s (tarvane --help lists the options)\n" : "tarvane: %s\n",
                     check.mistake.c_str());
        return 2;
    case host::CommandLineCheck::Answer::run:
        break;
    }
#ifdef M_ARENA_MAX
    // Every copy runs on a thread of its own; with an arena per thread each download of a whole object would
    // start on fresh pages. One arena reuses them (measured: a tenth off the copy time of large files).
    mallopt(M_ARENA_MAX, 1);
#endif
#ifdef SIGXFSZ
    // A write past the process's file size limit then fails that one file (EFBIG) instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (!displayExpected()) {
        std::fprintf(stderr, "tarvane: no display to open the window on (set DISPLAY, or QT_QPA_PLATFORM=offscreen to run without one)\n");
        return 1;
    }
    // The toolkit sees only the program path: it would otherwise take "-style", "-reverse", "--platform" and
    // the like out of the arguments, even where they are the value of one of our options (a folder named
    // "-reverse"). Its settings still come from its environment variables. It keeps these by reference.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    // Starting a phone takes a while; it is done while the window and the application are made. Only now: the
    // toolkit takes the first thread that uses it for its main thread, and the device layer uses it (a fixture's
    // settings are read through it). Joined before the toolkit goes.
    // The early walk of the phone: a run started at once takes a whole scan of it; the home screen, which only
    // looks at the top of the phone to find it, takes a listing streamed as the phone is walked.
    const std::jthread warmUp(wpd::WpdWarmUp, check.startsAtOnce);
    QApplication::setApplicationName(u"Tarvane"_s);
    QApplication::setWindowIcon(QIcon(u":/tarvane/icon.png"_s));
    // The window decides when the program ends (on close), not the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);

    auto project = engine::EngineProject::besideExecutable(QCoreApplication::applicationDirPath(), arguments);
    host::EngineHostWindow window(std::move(project));

    // Qt's screen geometry is already in logical units, so the scale is 1.
    std::optional<QRect> workArea;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        workArea = screen->availableGeometry();
    // The size the last run left, centred; the first time the usual one. Either is fitted to the screen once shown.
    const std::optional<host::RememberedWindow> remembered = host::recallWindow();
    const QSize size = remembered ? remembered->size.expandedTo(host::kMinimumWindowSize) : host::kWindowSize;
    const QPoint origin = host::CenteredWindowOrigin(workArea, 1.0, size);
    window.SetStartMaximised(remembered && remembered->maximised);
    if (!window.Create(u"Tarvane"_s, origin, size)) {
        std::fprintf(stderr, "tarvane: %s\n", qUtf8Printable(window.errorString()));
        return 1;
    }
    window.SetQuitOnClose(true);
    const int code = QApplication::exec();
    // A phone kept claimed between copies is let go now. One still in a call on a worker thread (the window
    // closed mid-copy) stays claimed until the process ends: the device layer outlives that call.
    devices::CloseIdleDevices();
    return code;
}
