#include "app/views/window_fit.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tarvane::app {

namespace {
// Room for a title bar and borders before the window manager has framed the window.
constexpr int kAssumedFrameHeight = 40;
constexpr int kAssumedFrameWidth = 8;
// The window manager frames a window some time after it is shown, and tells its frame later still.
constexpr int kFramedLooksMs[] = {0, 250, 1000};

class FramedFit : public QObject
{
public:
    explicit FramedFit(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !m_done) {
            m_done = true;
            for (const int ms : kFramedLooksMs) {
                // The widget may have been put into its window after this was made: its window is asked now.
                QTimer::singleShot(ms, this, [widget = QPointer<QWidget>(m_window)] {
                    QWidget *window = widget ? widget->window() : nullptr;
                    if (window && window->isVisible() && !window->isMaximized() && !window->isFullScreen())
                        fitWindowToScreen(window);
                });
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_done = false;
};

} // namespace

void fitWindowToScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    // At a fractional scale the window's place, its size and its frame's borders are each rounded to device
    // pixels, which can put the frame's edge a pixel past the screen: keep a logical pixel spare on each side.
    const qreal ratio = window->devicePixelRatioF();
    if (ratio != std::floor(ratio))
        area.adjust(1, 1, -1, -1);
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame.isEmpty())
        frame = QSize(kAssumedFrameWidth, kAssumedFrameHeight);
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    QRect placed = window->frameGeometry();
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
    if (placed.topLeft() != window->frameGeometry().topLeft())
        window->move(placed.topLeft());
}

} // namespace tarvane::app

namespace tarvane::app {

void keepFramedWindowOnScreen(QWidget *widget)
{
    new FramedFit(widget);
}

} // namespace tarvane::app
