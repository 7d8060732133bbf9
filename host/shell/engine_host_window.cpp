/*
 * Hosts the engine's view in a window that stays hidden until the view reports its first frame.
 * Create starts the view controller first, because the bridge and the device stream are both built
 * on its messenger, and OnDestroy releases them in the opposite order. Replies for the bridge
 * arrive as a custom event on the window, which drains them there.
 */
#include "host/shell/engine_host_window.h"

#include "devices/simulated/simulated_devices.h"
#include "host/shell/window_memory.h"
#include "host/shell/window_placement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace tarvane::host {

EngineHostWindow::EngineHostWindow(engine::EngineProject project, WpdOperations operations)
    : m_project(std::move(project))
    , m_operations(std::move(operations))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

EngineHostWindow::~EngineHostWindow()
{
    OnDestroy();
}

void EngineHostWindow::OnDestroy()
{
    // Both users of the controller's messenger go before the controller. Resetting an empty
    // pointer does nothing, so this may run repeatedly or after a failed start.
    m_deviceEvents.reset();
    m_bridge.reset();
    m_viewController.reset();
}

bool EngineHostWindow::Create(const QString &title, QPoint origin, QSize size)
{
    // A repeated Create first drops what the last one built.
    OnDestroy();
    setWindowTitle(title);
    // Qt keeps later sizes within this minimum: 400 by 300 would become 520 by 480.
    setMinimumSize(kMinimumWindowSize);
    // The origin places the whole window, frame included; the size is the content's.
    move(origin);
    resize(size);

    // Held locally until it has started, so a failure leaves the member null; the error text is
    // copied out before the controller goes.
    auto controller = std::make_unique<engine::ViewController>(m_project);
    if (!controller->start()) {
        m_error = controller->errorString();
        return false;
    }
    m_viewController = std::move(controller);
    m_bridge = std::make_unique<WpdChannelHandler>(m_viewController->hostMessenger(), this, m_operations);
    m_deviceEvents = std::make_unique<DeviceEventStream>(m_viewController->hostMessenger(), UdevMonitor::kDaemonControl,
                                                         devices::simulated::SimulatedDevices::namedFixtureFolders());

    engine::EngineView *view = m_viewController->view();
    layout()->addWidget(view);
    setFocusProxy(view);
    // Create returning true does not mean the window is visible: this signal shows it.
    connect(view, &engine::EngineView::firstFrame, this, [this] {
        if (m_startMaximised)
            showMaximized();
        else
            show();
    });
    return true;
}

bool EngineHostWindow::event(QEvent *event)
{
    // The bridge's wake-up is ours alone: it is consumed here, even once the bridge is gone.
    if (event->type() == kWpdReplyMessage) {
        if (m_bridge)
            m_bridge->DrainReplies();
        return true;
    }
    return QWidget::event(event);
}

void EngineHostWindow::closeEvent(QCloseEvent *event)
{
    // The base class runs first, as a close that is not accepted must neither store the size nor
    // quit.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        rememberWindow(*this);
    // main turns off Qt's own quit on the last closed window, so this call ends the event loop.
    if (event->isAccepted() && m_quitOnClose)
        QCoreApplication::quit();
}

} // namespace tarvane::host
