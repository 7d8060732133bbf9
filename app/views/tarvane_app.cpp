#include "app/views/tarvane_app.h"

#include "app/views/app_theme.h"
#include "app/views/close_guard.h"
#include "app/views/elements/material_icons.h"
#include "app/views/main_view.h"
#include "app/views/window_fit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace tarvane::app {

namespace {

// Runs before MainView exists, so every widget is built with the font and look in place.
QWidget *prepare(QWidget *container, const QString &assetFolder)
{
    if (!MaterialIcons::load(assetFolder))
        std::fprintf(stderr, "tarvane: the icon font was not found in %s\n", qUtf8Printable(assetFolder));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The platform's palette is still the application's here: a dark desktop gets the dark look.
    AppTheme::followPlatform(QGuiApplication::palette());
    AppTheme::current().applyTo(*qApp);
    container->window()->setWindowTitle(QString::fromUtf16(TarvaneApp::kTitle));
    return container;
}

} // namespace

TarvaneApp::TarvaneApp(TransferController &controller, QWidget *container, const QString &assetFolder)
    : QObject(container)
    , m_controller(controller)
    , m_mainView(new MainView(controller, prepare(container, assetFolder)))
{
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_mainView);
    new CloseGuard(controller, container);
    // After the host has placed the window: a large scale on a small screen can make it taller than the screen.
    QTimer::singleShot(0, container, [container] { fitWindowToScreen(container->window()); });
    keepFramedWindowOnScreen(container);
}

} // namespace tarvane::app
