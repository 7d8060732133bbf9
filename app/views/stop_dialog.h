#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tarvane::app {

// Asks before a running transfer is stopped: accepted by its stop button, rejected by "Keep copying" ("Keep
// moving" during a move), Escape or closing it. The run itself is stopped by whoever opened it.
class StopDialog : public QDialog
{
    Q_OBJECT
public:
    // question: "A transfer is running. Stop it and quit?"; stopLabel: "Stop and quit".
    // copyOnly: the run copies (else it moves), which names the button that lets it go on.
    StopDialog(const QString &question, const QString &stopLabel, bool copyOnly, QWidget *parent = nullptr);

    [[nodiscard]] QString question() const;
    [[nodiscard]] QPushButton *keepButton() const { return m_keep; }
    [[nodiscard]] QPushButton *stopButton() const { return m_stop; }

private:
    QLabel *m_question;
    QPushButton *m_keep;
    QPushButton *m_stop;
};

} // namespace tarvane::app
