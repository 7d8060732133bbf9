#pragma once

#include "engine/engine_project.h"
#include "engine/view_controller.h"
#include "host/bridge/wpd_channel_handler.h"
#include "host/hotplug/device_event_stream.h"

#include <QWidget>

#include <memory>

namespace tarvane::host {

// The host's one top-level window: runs the engine with the application module inside it, owns the device
// bridge and the stream of phones plugged in or out, and stays hidden until the module has built its first frame.
class EngineHostWindow : public QWidget
{
    Q_OBJECT
public:
    explicit EngineHostWindow(engine::EngineProject project, WpdOperations operations = RealWpdOperations());
    // The bridge goes before the engine, so no reply reaches a module that is shutting down.
    ~EngineHostWindow() override;

    // Starts the engine, the module and the bridge in a hidden window at origin and size (logical units).
    // False, with errorString() set, when the engine or the module cannot start.
    [[nodiscard]] bool Create(const QString &title, QPoint origin, QSize size);
    const QString &errorString() const { return m_error; }

    // When set, closing the window ends the event loop.
    void SetQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }
    // Shows the window maximised once its first frame is drawn, as the last run left it; and remembers on closing
    // its size and whether it is maximised (window_memory.h).
    void SetStartMaximised(bool maximised) { m_startMaximised = maximised; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void OnDestroy();

    engine::EngineProject m_project;
    WpdOperations m_operations;
    std::unique_ptr<engine::ViewController> m_viewController;
    std::unique_ptr<WpdChannelHandler> m_bridge;
    std::unique_ptr<DeviceEventStream> m_deviceEvents;
    QString m_error;
    bool m_quitOnClose = false;
    bool m_startMaximised = false;
};

} // namespace tarvane::host
