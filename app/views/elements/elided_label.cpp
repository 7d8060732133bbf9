/*
 * Draws one line of text, working out the cut anew at each paint so that it follows the current
 * width.
 */
#include "app/views/elements/elided_label.h"

#include <QPainter>

namespace tarvane::app {

ElidedLabel::ElidedLabel(QWidget *parent)
    : QWidget(parent)
{
    // Ignored lets a layout squeeze or stretch the label whatever its text needs, so a long text
    // cannot widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    // The size hint rests on the whole text, so a new mode needs only a repaint.
    m_mode = mode;
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, m_mode, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(m_text), fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace tarvane::app
