/*
 * Paints the usual combo box, then lays the icon font's arrow over its right end.
 */
#include "app/views/elements/drop_down.h"

#include "app/views/app_theme.h"
#include "app/views/elements/material_icons.h"

#include <QPainter>

namespace tarvane::app {

namespace {
constexpr int kArrowWidth = 32; // matches the drop-down area the style sheet reserves
}

DropDown::DropDown(QWidget *parent)
    : QComboBox(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void DropDown::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setFont(MaterialIcons::font(24));
    painter.setPen(isEnabled() ? AppTheme::current().colors.onSurfaceVariant : palette().color(QPalette::Disabled, QPalette::Text));
    // The box stops 4 pixels short of the right edge: at a width of 200 the arrow is centred
    // between 168 and 196.
    painter.drawText(QRect(width() - kArrowWidth, 0, kArrowWidth - 4, height()), Qt::AlignCenter,
                     MaterialIcons::text(Glyph::arrowDropDown));
}

} // namespace tarvane::app
