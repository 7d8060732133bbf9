/*
 * Creates push and icon buttons with a shared look and keyboard behaviour. makeButton picks the
 * class and leaves the rest to styleButton, while makeIconButton sets up its tool button itself;
 * both go through clickOnReturn, which puts one shared event filter on the button. Icons take the
 * theme colours current at the call, whereas the focus ring reads its colour at each paint.
 */
#include "app/views/elements/buttons.h"

#include "app/views/app_theme.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace tarvane::app {

void FilledButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    // A pen is centred on its path, so the rectangle moves in by half the ring: at width 2 that is
    // 1, and the stroke covers 0 to 2 from the edge instead of being clipped.
    const qreal half = kRingWidth / 2.0;
    const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
    paintFocusRing(painter, ring, ring.height() / 2);
}

void paintFocusRing(QPainter &painter, const QRectF &ring, qreal radius)
{
    // The painter is the caller's and may be drawn with afterwards, so its pen, brush and hints
    // are put back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppTheme::current().colors.onSurface, FilledButton::kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, radius, radius);
    painter.restore();
}

bool ReturnClicks::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
            button->click();
            // Consuming the key keeps it from also reaching the button or its parents; a disabled
            // button's key is passed on.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void clickOnReturn(QAbstractButton *button)
{
    // One filter for every button; it lives as long as the application.
    static ReturnClicks *filter = new ReturnClicks(QCoreApplication::instance());
    // Qt moves a filter that is already installed instead of adding it twice, so a repeated call
    // does not double the clicks.
    button->installEventFilter(filter);
}

QPushButton *makeButton(ButtonKind kind, const QString &text, std::optional<Glyph> glyph)
{
    auto *button = kind == ButtonKind::filled ? new FilledButton(text) : new QPushButton(text);
    styleButton(button, kind, glyph);
    return button;
}

void styleButton(QPushButton *button, ButtonKind kind, std::optional<Glyph> glyph)
{
    const ThemeColors &colors = AppTheme::current().colors;
    const char16_t *variant = kind == ButtonKind::filled ? u"filled" : kind == ButtonKind::outlined ? u"outlined" : u"text";
    button->setProperty("variant", QString::fromUtf16(variant));
    button->setFont(AppTheme::current().font(TextStyle::labelLarge));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    clickOnReturn(button);
    if (glyph) {
        const int gap = 8;
        button->setIcon(MaterialIcons::icon(*glyph, kind == ButtonKind::filled ? colors.onPrimary : colors.primary,
                                            AppTheme::current().colors.disabled, 18, gap));
        // The width includes the gap handed to icon() above, 18 + 8 = 26, so the two must change
        // together.
        button->setIconSize(QSize(18 + gap, 18));
    }
}

QToolButton *makeIconButton(Glyph glyph, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setIcon(MaterialIcons::icon(glyph, AppTheme::current().colors.onSurfaceVariant, AppTheme::current().colors.disabled, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFocusPolicy(Qt::StrongFocus);
    clickOnReturn(button);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace tarvane::app
