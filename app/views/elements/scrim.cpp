/*
 * Covers the parent with a translucent black layer that lets mouse events through.
 */
#include "app/views/elements/scrim.h"

#include <QEvent>
#include <QPainter>

namespace tarvane::app {

Scrim::Scrim(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    // A child is not told when its parent resizes, so the scrim watches the parent's events;
    // parent must not be null.
    parent->installEventFilter(this);
    raise();
    show();
}

void Scrim::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138)); // black at 54 %
}

bool Scrim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvane::app
