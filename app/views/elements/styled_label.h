#pragma once

#include "app/views/app_theme.h"

#include <QLabel>

namespace tarvane::app {

// A label in one of the theme's text styles.
[[nodiscard]] QLabel *styledLabel(TextStyle style, const QString &text = {}, QWidget *parent = nullptr);

// Draws a widget's text in colour, leaving the rest of its palette alone.
void setForeground(QWidget *widget, const QColor &color);

} // namespace tarvane::app
