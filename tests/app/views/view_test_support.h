#pragma once

// What the screen tests share: the application's look applied as at start-up, readable QString failures,
// and a check on what a widget really draws.

#include "app/views/app_theme.h"
#include "app/views/elements/material_icons.h"

#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tarvane::test {

// Loads the icon font and applies the theme, as the application does before its first screen.
inline void applyAppLook()
{
    app::MaterialIcons::load({});
    app::AppTheme::light().applyTo(*static_cast<QApplication *>(QCoreApplication::instance()));
}

// True when some pixel of the widget is drawn close to color (text is anti-aliased, so not all of it is).
inline bool drawsColor(QWidget &widget, const QColor &color)
{
    const QImage image = widget.grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green())
                    + std::abs(pixel.blue() - color.blue())
                < 30)
                return true;
        }
    }
    return false;
}

} // namespace tarvane::test
