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
    QColor warning;          // a transfer that finished with problems
    QColor success;          // the ready device's check mark
    QColor disabled;         // text and glyphs of disabled controls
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

// The flat look of the application, built in one place: light by default, dark where the platform's own
// palette is dark (the user chose a dark desktop).
class AppTheme
{
public:
    // The complete themes; each is built once.
    [[nodiscard]] static const Theme &light();
    [[nodiscard]] static const Theme &dark();
    // The theme the screens draw with: light unless followPlatform() found a dark platform palette.
    [[nodiscard]] static const Theme &current();
    // Chooses the dark theme when the platform's palette (before the application sets its own) has a
    // dark window colour; true when it did.
    static bool followPlatform(const QPalette &platform);
    // True when a palette's window colour is dark.
    [[nodiscard]] static bool isDark(const QPalette &palette);
};

} // namespace tarvane::app
