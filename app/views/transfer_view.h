#pragma once

#include "app/views/elements/screen_scaffold.h"
#include "app/views/stop_dialog.h"

#include <QPointer>

class QPushButton;
class QScrollArea;

namespace tarvane::app {

class BusyBar;
class CounterRow;
class LogListCard;
class ProgressPanel;
class SectionCard;
class TransferController;

// The transfer screen: what the run is doing, its counters and log lines as they come, and Cancel.
// It reads only the controller's state and calls only cancel. Its content scrolls when the window is too small
// for it, so progress, amounts and counters stay reachable at any scale.
class TransferView : public ScreenScaffold
{
    Q_OBJECT
public:
    explicit TransferView(TransferController &controller, QWidget *parent = nullptr);

    // Shows the controller's current state.
    void refresh();

    [[nodiscard]] SectionCard *progressCard() const { return m_card; }
    [[nodiscard]] BusyBar *busyBar() const { return m_busy; }
    [[nodiscard]] ProgressPanel *progressPanel() const { return m_panel; }
    [[nodiscard]] QWidget *messageRow() const { return m_messageRow; }
    [[nodiscard]] QString messageText() const;
    [[nodiscard]] CounterRow *counterRow() const { return m_counters; }
    [[nodiscard]] LogListCard *logList() const { return m_log; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    // The question Escape opens while it is open.
    [[nodiscard]] StopDialog *openQuestion() const { return m_question; }

    // Asks whether to stop the run (what Escape does); Stop cancels it.
    void askToCancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The current group's picture beside the file's name.
    void showPicture();

    TransferController &m_controller;
    SectionCard *m_card;
    BusyBar *m_busy;
    ProgressPanel *m_panel;
    QWidget *m_messageRow;
    QLabel *m_message;
    CounterRow *m_counters;
    LogListCard *m_log;
    QScrollArea *m_scroll;
    QPushButton *m_cancel;
    QPointer<StopDialog> m_question;
};

} // namespace tarvane::app
