#include "app/views/elements/spinner.h"

#include "app/views/app_theme.h"

#include <QPainter>

namespace tarvane::app {

Spinner::Spinner(int diameter, QWidget *parent)
    : AnimatedWidget(parent)
{
    setFixedSize(diameter, diameter);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = 2.5;
    QPen pen(AppTheme::current().colors.primary, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF circle = QRectF(rect()).adjusted(width, width, -width, -width);
    // Qt counts angles in sixteenths of a degree, anticlockwise; a three-quarter arc turning clockwise.
    painter.drawArc(circle, -m_angle * 16, 270 * 16);
}

} // namespace tarvane::app
