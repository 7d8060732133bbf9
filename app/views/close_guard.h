#pragma once

#include "app/views/stop_dialog.h"

#include <QObject>
#include <QPointer>

#include <cstddef>

class QWidget;

namespace tarvane::app {

class TransferController;

// Stands between the user and closing the window while a transfer runs: it asks "A transfer is
// running. Stop it and quit?", and on Stop cancels the run, waits for its clean-up (staging files
// removed, log closed: the run's end state comes only after that) and then closes the window.
// Closing when no transfer runs goes through at once.
class CloseGuard : public QObject
{
    Q_OBJECT
public:
    // Watches the window that content is shown in.
    CloseGuard(TransferController &controller, QWidget *content);
    ~CloseGuard() override;

    // The question while it is open.
    [[nodiscard]] StopDialog *openQuestion() const { return m_question; }
    // True from Stop until the window closes.
    [[nodiscard]] bool isStopping() const { return m_stopping; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onControllerChanged();
    void watchWindow();

    TransferController &m_controller;
    QWidget *m_content;
    QPointer<QWidget> m_window;
    std::size_t m_listener;
    QPointer<StopDialog> m_question;
    bool m_stopping = false;
};

} // namespace tarvane::app
