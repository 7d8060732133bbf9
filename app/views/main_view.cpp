#include "app/views/main_view.h"

#include "app/controllers/transfer_controller.h"
#include "app/views/home_view.h"
#include "app/views/summary_view.h"
#include "app/views/transfer_view.h"

namespace tarvane::app {

MainView::MainView(TransferController &controller, QWidget *parent)
    : QStackedWidget(parent)
    , m_controller(controller)
    , m_home(new HomeView(controller))
    , m_transfer(new TransferView(controller))
    , m_summary(new SummaryView(controller))
{
    addWidget(m_home);
    addWidget(m_transfer);
    addWidget(m_summary);
    m_listener = controller.addListener([this] { rebuild(); });
    rebuild();
}

MainView::~MainView()
{
    m_controller.removeListener(m_listener);
}

QWidget *MainView::screenFor(TransferPhase phase) const
{
    switch (phase) {
    case TransferPhase::idle: return m_home;
    case TransferPhase::preparing:
    case TransferPhase::copying: return m_transfer;
    case TransferPhase::done:
    case TransferPhase::cancelled:
    case TransferPhase::disconnected:
    case TransferPhase::error: return m_summary;
    }
    return m_home;
}

void MainView::rebuild()
{
    QWidget *screen = screenFor(m_controller.state().phase());
    // Only the shown screen reads the controller: a progress event costs one screen's update, not three.
    if (screen == m_home)
        m_home->refresh();
    else if (screen == m_transfer)
        m_transfer->refresh();
    else
        m_summary->refresh();
    setCurrentWidget(screen);
}

} // namespace tarvane::app
