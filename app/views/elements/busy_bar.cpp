#include "app/views/elements/busy_bar.h"

#include "app/views/app_theme.h"

#include <QPainter>

namespace tarvane::app {

namespace {
constexpr int kHeight = 4;
constexpr int kSteps = 90; // about 1.5 s per sweep
} // namespace

BusyBar::BusyBar(QWidget *parent)
    : AnimatedWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BusyBar::sizeHint() const
{
    return QSize(200, kHeight);
}

void BusyBar::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = AppTheme::current().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const qreal radius = track.height() / 2.0;
    painter.setBrush(colors.surfaceVariant);
    painter.drawRoundedRect(track, radius, radius);

    // A segment a third of the width wide enters at the left and leaves at the right.
    const qreal segment = track.width() / 3.0;
    const qreal start = -segment + (track.width() + segment) * (m_step % kSteps) / kSteps;
    const QRectF bar = QRectF(start, 0, segment, track.height()).intersected(track);
    if (!bar.isEmpty()) {
        painter.setBrush(colors.primary);
        painter.drawRoundedRect(bar, radius, radius);
    }
}

} // namespace tarvane::app
