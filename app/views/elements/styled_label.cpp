/*
 * Makes labels in the theme's fonts and recolours a widget's text.
 */
#include "app/views/elements/styled_label.h"

namespace tarvane::app {

QLabel *styledLabel(TextStyle style, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppTheme::current().font(style));
    return label;
}

void setForeground(QWidget *widget, const QColor &color)
{
    // Labels draw with WindowText and input fields with Text, so both roles are set.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace tarvane::app
