#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace tarvane::app {

// The text styles the screens use, from the small body text to the title bar.
enum class TextStyle { titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge };

// The application's colours, as 32-bit ARGB values.
struct ThemeColors {
    QColor primary;          // teal accent: card icons, switches, filled buttons, progress bars
    QColor onPrimary;
    QColor surface;          // cards and dialogs
    QColor onSurface;        // text
    QColor onSurfaceVariant; // subdued text and icons
    QColor outline;          // outlined buttons, the off switch
    QColor outlineVariant;   // card borders and dividers
    QColor surfaceVariant;   // progress tracks
    QColor window;           // window, title bar and bottom bar
    QColor error;
    QColor success;          // the ready device's check mark
};

// The complete look: colours, the palette and the one style sheet.
struct Theme {
    ThemeColors colors;
    QPalette palette;
    QString styleSheet;

    [[nodiscard]] QFont font(TextStyle style) const;

    // Palette, style sheet and base font for the whole application.
    void applyTo(QApplication &application) const;
};

// The one, light, flat look of the application, built in one place.
class AppTheme
{
public:
    // The complete theme; it is built once and keeps no other state.
    [[nodiscard]] static const Theme &light();
};

} // namespace tarvane::app
