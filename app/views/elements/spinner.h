#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace tarvane::app {

// A small circular busy indicator: an arc in the accent colour turning while it is shown.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int diameter = 20, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer m_timer;
    int m_angle = 0; // degrees
};

} // namespace tarvane::app
