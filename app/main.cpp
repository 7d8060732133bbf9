// The application module's entry: wires the services once, loads the settings, shows the screens and starts
// the first device search; the command line can start the transfer and end the program when it is done, and a
// stop signal ends it as the user's Cancel would.
#include "app/command_line_options.h"
#include "app/command_line_run.h"
#include "app/controllers/transfer_controller.h"
#include "app/run_settings_service.h"
#include "app/services/device_event_channel.h"
#include "app/services/desktop_notifier.h"
#include "app/services/device_service.h"
#include "app/services/directory_picker.h"
#include "app/services/preview_cache.h"
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "app/signal_stop.h"
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "app/views/tarvane_app.h"
#include "engine/app_context.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;

// Everything the module creates at start-up. Created once and kept until the process ends: operations
// still waiting when the window closes may touch any of it, so it is never torn down.
struct Module {
    Module(engine::BinaryMessenger &messenger, CommandLineOptions options)
        : channel(messenger)
        , devices(channel)
        , transfers(channel, localTimestampNow)
        , controller(devices, transfers, DestinationSurvey::onThisComputer(transfers.drives()),
                     std::make_unique<RunSettingsService>(options),
                     std::make_unique<DialogDirectoryPicker>())
        , run(controller, options)
        , deviceEvents(messenger)
        , deviceEventSubscription(deviceEvents.listen([this](const DeviceEvent &event) { controller.takeDeviceEvent(event); }))
    {
        controller.setSurveysDestination(!options.start);
        // Without a display nobody sees the screens: pictures would be made, or asked of the phone, for no one.
        if (options.withoutWindow)
            controller.previews().setUnseen();
    }

    WpdChannel channel;
    DeviceService devices;
    TransferService transfers;
    TransferController controller;
    CommandLineRun run;
    DeviceEventChannel deviceEvents;
    std::unique_ptr<engine::EventSubscription> deviceEventSubscription;
};

// No window anybody sees: the program runs without a display.
bool windowUnseen()
{
    const QString platform = QGuiApplication::platformName();
    return platform == u"offscreen"_s || platform == u"minimal"_s;
}

// The one place where the screens are made and put into the engine's view; they live as long as the module.
void showScreens(Module &module, QWidget *view, const QString &assetFolder)
{
    auto *app = new TarvaneApp(module.controller, view, assetFolder);
    HomeView *home = app->mainView()->homeView();
    module.run.setMoveQuestion([home] { home->askToStart(); });
    // A run without a display has no window to be out of sight, and its desktop would be someone else's.
    if (!windowUnseen())
        app->mainView()->announceRunEnds(DesktopNotifier());
}

QCoro::Task<> startUp(Module &module, QWidget *view, QString assetFolder)
{
    try {
        co_await module.controller.init();
    } catch (const std::exception &failure) {
        // Without settings there is no screen to show: say why and end, rather than wait with no window.
        std::fprintf(stderr, "tarvane: could not start: %s\n", failure.what());
        CommandLineRun::processOutput().exit(1);
        co_return;
    }
    if (!module.run.acceptSettings())
        co_return;
    // The search runs on the host's threads: started first, it finds the phone while the screens are built.
    auto search = module.controller.refreshDevices();
    showScreens(module, view, assetFolder);
    module.run.runReporting(std::move(search), QStringLiteral("The device search"));
}

} // namespace
} // namespace tarvane::app

using namespace tarvane;

TARVANE_APP_ENTRY(const engine::AppContext &context)
{
    if (context.version != engine::kAppContextVersion) {
        std::fprintf(stderr, "tarvane: the application module does not match this program (interface %d, expected %d)\n",
                     context.version, engine::kAppContextVersion);
        return 1;
    }
    auto options = app::parseCommandLine(context.arguments);
    for (const QString &problem : options.problems)
        std::fprintf(stderr, "tarvane: %s\n", qUtf8Printable(problem));
    options.withoutWindow = app::windowUnseen();

    static app::Module *module = nullptr;
    if (module) {
        std::fprintf(stderr, "tarvane: the application module was started twice\n");
        return 1;
    }
    module = new app::Module(*context.messenger, std::move(options));
    // SIGTERM, SIGINT and SIGHUP stop the program as Cancel and closing the window would.
    app::installStopSignals([](int exitCode) { module->run.stop(exitCode); });
    [[maybe_unused]] auto starting =
        app::startUp(*module, context.view, QString::fromStdString(context.assetFolder));
    return 0;
}
