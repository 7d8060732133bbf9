#include "app/views/close_guard.h"

#include "app/controllers/transfer_controller.h"
#include "app/views/elements/scrim.h"
#include "app/views/stop_dialog.h"

#include <QCloseEvent>
#include <QWidget>

namespace tarvane::app {

using namespace Qt::StringLiterals;

CloseGuard::CloseGuard(TransferController &controller, QWidget *content)
    : QObject(content)
    , m_controller(controller)
    , m_content(content)
    , m_listener(controller.addListener([this] { onControllerChanged(); }))
{
    content->installEventFilter(this);
    watchWindow();
}

void CloseGuard::watchWindow()
{
    // The content may be put into its window after it is built; the window is known for sure once shown.
    QWidget *window = m_content->window();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_window->installEventFilter(this);
}

CloseGuard::~CloseGuard()
{
    m_controller.removeListener(m_listener);
}

bool CloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        watchWindow();
    if (watched != m_window || event->type() != QEvent::Close || !m_controller.state().phase().isRunning())
        return QObject::eventFilter(watched, event);
    event->ignore();
    if (m_stopping || m_question)
        return true; // already asked, or already waiting for the clean-up
    m_question = new StopDialog(u"A transfer is running. Stop it and quit?"_s, u"Stop and quit"_s, m_controller.state().copyOnly(),
                                m_window);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    auto *scrim = new Scrim(m_window);
    connect(m_question, &QDialog::finished, scrim, &QObject::deleteLater);
    connect(m_question, &QDialog::finished, this, [this](int result) {
        if (result != QDialog::Accepted)
            return;
        m_stopping = true;
        m_controller.cancel();
        onControllerChanged(); // the run may have ended while the question was open
    });
    m_question->open();
    return true;
}

void CloseGuard::onControllerChanged()
{
    if (m_stopping && !m_controller.state().phase().isRunning()) {
        m_stopping = false;
        // Queued: the controller is still notifying its listeners.
        QMetaObject::invokeMethod(m_window.data(), &QWidget::close, Qt::QueuedConnection);
    }
}

} // namespace tarvane::app
