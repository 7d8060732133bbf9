/*
 * Paints a fixed-size switch from its checked state and turns clicks into requests. A click
 * reaches nextCheckState, which emits the wanted value and leaves the state alone; the receiver
 * must call setChecked for the switch to move. Painting goes from track to thumb to focus ring,
 * each over the one before.
 */
#include "app/views/elements/toggle_switch.h"

#include "app/views/app_theme.h"
#include "app/views/elements/buttons.h"

#include <QPainter>

namespace tarvane::app {

namespace {
constexpr int kWidth = 52;
constexpr int kHeight = 32;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    clickOnReturn(this);
    setFixedSize(kWidth, kHeight);
}

QSize ToggleSwitch::sizeHint() const
{
    return QSize(kWidth, kHeight);
}

void ToggleSwitch::nextCheckState()
{
    // The base class would flip the state here; leaving that out keeps the old value on show until
    // setChecked is called.
    Q_EMIT toggleRequested(!isChecked());
}

bool ToggleSwitch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const ThemeColors &colors = AppTheme::current().colors;
    const bool on = isChecked();
    const qreal opacity = isEnabled() ? 1.0 : 0.38;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);

    // Track: filled with the accent when on; a light track with an outline when off.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Half the track's height makes its ends full half circles: 32 less 1 at either side is 30, so
    // the radius is 15.
    const qreal radius = track.height() / 2.0;
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.primary);
    } else {
        painter.setPen(QPen(colors.outline, 2));
        painter.setBrush(colors.surfaceVariant);
    }
    painter.drawRoundedRect(track, radius, radius);

    // Thumb: large and white at the right when on, small and outline-coloured at the left when off.
    const qreal diameter = on ? 24.0 : 16.0;
    // The thumb shares its centre with the track's rounded end: x = 51 - 15 = 36 when on, 1 + 15 =
    // 16 when off.
    const qreal centreX = on ? track.right() - radius : track.left() + radius;
    const QRectF thumb(centreX - diameter / 2.0, track.center().y() - diameter / 2.0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? colors.onPrimary : colors.outline);
    painter.drawEllipse(thumb);

    if (hasFocus()) {
        painter.setPen(QPen(colors.onSurface, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring lies half a pixel outside the track, so its radius is slightly larger to follow
        // the same curve.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

} // namespace tarvane::app
