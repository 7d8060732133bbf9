#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace tarvane::app {

// A progress bar without a value: a segment that keeps sliding along the track to show activity.
class BusyBar : public QWidget
{
    Q_OBJECT
public:
    explicit BusyBar(QWidget *parent = nullptr);

    [[nodiscard]] bool isAnimating() const { return m_timer.isActive(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer m_timer;
    int m_step = 0; // advances with each frame; one sweep is kSteps frames
};

} // namespace tarvane::app
