#include "app/views/main_view.h"

#include "app/controllers/transfer_controller.h"
#include "app/models/transfer_ending.h"
#include "app/views/home_view.h"
#include "app/views/progress_text.h"
#include "app/views/summary_view.h"
#include "app/views/tarvane_app.h"
#include "app/views/transfer_view.h"

#include <QApplication>
#include <QPushButton>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// The user is looking at the program when its window is the active one, or a dialog over it is.
bool inFront(const QWidget &widget)
{
    const QWidget *window = widget.window();
    for (const QWidget *active = QApplication::activeWindow(); active;
         active = active->parentWidget() ? active->parentWidget()->window() : nullptr) {
        if (active == window)
            return true;
    }
    return window->isActiveWindow();
}

} // namespace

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
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(kProgressInterval);
    connect(&m_progressTimer, &QTimer::timeout, this, &MainView::showLatest);
    m_listener = controller.addListener([this] { onControllerChanged(); });
    showLatest();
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

void MainView::onControllerChanged()
{
    const TransferPhase phase = m_controller.state().phase();
    if (phase == TransferPhase::copying && m_shownPhase == phase) {
        if (!m_progressTimer.isActive())
            m_progressTimer.start();
        return;
    }
    showLatest();
}

void MainView::showLatest()
{
    m_progressTimer.stop();
    const std::optional<TransferPhase> before = m_shownPhase;
    m_shownPhase = m_controller.state().phase();
    QWidget *screen = screenFor(*m_shownPhase);
    // Only the shown screen reads the controller: a progress event costs one screen's update, not three.
    if (screen == m_home)
        m_home->refresh();
    else if (screen == m_transfer)
        m_transfer->refresh();
    else
        m_summary->refresh();
    if (currentWidget() != screen) {
        const bool hadFocus = isAncestorOf(QApplication::focusWidget());
        setCurrentWidget(screen);
        // The focused button may just have been hidden: keyboard users land on the new screen's action.
        if (hadFocus || !QApplication::focusWidget())
            focusMainAction(screen);
    }
    showStandingInTitle();
    // Once per run: the end phase is reached from a running one, and later changes within it are not new ends.
    if (before && before->isRunning() && m_shownPhase->isEnd())
        announceEnd();
}

void MainView::announceEnd()
{
    if (!m_notifier || inFront(*this))
        return;
    const TransferState &state = m_controller.state();
    m_notifier->notify(headingOf(endingOf(state)), resultLine(state));
}

void MainView::focusMainAction(QWidget *screen)
{
    if (screen == m_transfer)
        m_transfer->cancelButton()->setFocus();
    else if (screen == m_summary)
        m_summary->doneButton()->setFocus();
    else
        m_home->setFocus();
}

void MainView::showStandingInTitle()
{
    // The percentage shows in the task bar too, so a minimised window still tells how far the run is, and
    // then how it ended, in the summary's words.
    const TransferState &state = m_controller.state();
    const QString title = QString::fromUtf16(TarvaneApp::kTitle);
    if (state.phase() == TransferPhase::copying)
        window()->setWindowTitle(QString::number(percentDone(state)) + u"% - "_s + title);
    else if (state.phase().isEnd())
        window()->setWindowTitle(headingOf(endingOf(state)) + u" - "_s + title);
    else
        window()->setWindowTitle(title);
}

} // namespace tarvane::app
