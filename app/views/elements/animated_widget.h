#pragma once

#include <QBasicTimer>
#include <QTimerEvent>
#include <QWidget>

namespace tarvane::app {

// A widget that moves its animation on by one frame about 60 times a second while it is shown, and
// costs nothing while it is hidden.
class AnimatedWidget : public QWidget
{
public:
    using QWidget::QWidget;

    [[nodiscard]] bool isAnimating() const { return m_timer.isActive(); }

protected:
    // Moves the animation on by one frame; the widget is repainted afterwards.
    virtual void advance() = 0;

    void showEvent(QShowEvent *) override { m_timer.start(kFrameMs, this); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != m_timer.timerId())
            return QWidget::timerEvent(event);
        advance();
        update();
    }

private:
    static constexpr int kFrameMs = 16;
    QBasicTimer m_timer;
};

} // namespace tarvane::app
