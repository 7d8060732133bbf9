#include "app/views/window_fit.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tarvane::app {

namespace {
// Room for a title bar and borders before the window manager has framed the window.
constexpr int kAssumedFrameHeight = 40;
constexpr int kAssumedFrameWidth = 8;
} // namespace

void fitWindowToScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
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
