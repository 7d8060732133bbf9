/*
 * Builds a light and a dark theme from fixed colours and puts a theme on the application. One
 * colour set feeds both the Qt palette and the style sheet, so what is drawn from either one
 * matches. Each theme is built at its first use and then kept, and g_dark chooses which of them
 * current() gives. followPlatform changes that choice but repaints nothing: the new look shows
 * only after applyTo is called on the chosen theme.
 */
#include "app/views/app_theme.h"

#include <QApplication>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// The numbers read as 0xAARRGGBB, so 0xFF2E7D8C is an opaque red 46, green 125, blue 140. The
// disabled colour repeats onSurface (31, 35, 40) with an alpha of 97 out of 255, about 38 percent;
// change the two together.
ThemeColors lightColors()
{
    // The accent, surface, text and border colours are fixed; the subdued text, outline, track and error
    // colours are the tones a tonal-spot scheme derives from the teal seed.
    return ThemeColors{
        .primary = QColor::fromRgba(0xFF2E7D8C),
        .onPrimary = QColor::fromRgba(0xFFFFFFFF),
        .surface = QColor::fromRgba(0xFFFFFFFF),
        .onSurface = QColor::fromRgba(0xFF1F2328),
        .onSurfaceVariant = QColor::fromRgba(0xFF3F484A),
        .outline = QColor::fromRgba(0xFF6F797A),
        .outlineVariant = QColor::fromRgba(0xFFE3E6EA),
        .surfaceVariant = QColor::fromRgba(0xFFDBE4E6),
        .window = QColor::fromRgba(0xFFF5F6F8),
        .error = QColor::fromRgba(0xFFBA1A1A),
        .warning = QColor::fromRgba(0xFF8A5A00),
        .success = QColor::fromRgba(0xFF4CAF50),
        .disabled = QColor(31, 35, 40, 97),
    };
}

// Light and dark change places here: primary is the pale tone and onPrimary the deep one. The
// disabled colour again is onSurface, 0xE3E6EA or (227, 230, 234), at alpha 97.
ThemeColors darkColors()
{
    // The same teal family in its light tones on dark grey surfaces, as a tonal-spot scheme gives them.
    return ThemeColors{
        .primary = QColor::fromRgba(0xFF82D3E2),
        .onPrimary = QColor::fromRgba(0xFF00363F),
        .surface = QColor::fromRgba(0xFF24272B),
        .onSurface = QColor::fromRgba(0xFFE3E6EA),
        .onSurfaceVariant = QColor::fromRgba(0xFFBFC8CA),
        .outline = QColor::fromRgba(0xFF899294),
        .outlineVariant = QColor::fromRgba(0xFF3A3F45),
        .surfaceVariant = QColor::fromRgba(0xFF3F484A),
        .window = QColor::fromRgba(0xFF181A1D),
        .error = QColor::fromRgba(0xFFFFB4AB),
        .warning = QColor::fromRgba(0xFFFFB95C),
        .success = QColor::fromRgba(0xFF81C784),
        .disabled = QColor(227, 230, 234, 97),
    };
}

// Ignores the alpha of the colour itself and uses the one given, from 0 to 255. The light
// onSurface with 20 gives "rgba(31, 35, 40, 20)", a tint of about 8 percent.
QString rgba(const QColor &color, int alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

// Light until followPlatform is first called. It has no lock, so the functions that use it belong
// on one thread.
bool g_dark = false;

QPalette paletteFor(const ThemeColors &c)
{
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.onSurface);
    palette.setColor(QPalette::Base, c.surface);
    palette.setColor(QPalette::AlternateBase, c.window);
    palette.setColor(QPalette::Text, c.onSurface);
    palette.setColor(QPalette::Button, c.surface);
    palette.setColor(QPalette::ButtonText, c.primary);
    palette.setColor(QPalette::Highlight, c.primary);
    palette.setColor(QPalette::HighlightedText, c.onPrimary);
    palette.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    // Tooltips swap the surface and its text colour, as the QToolTip rule of the style sheet does,
    // so they stand out in both themes.
    palette.setColor(QPalette::ToolTipBase, c.onSurface);
    palette.setColor(QPalette::ToolTipText, c.surface);
    palette.setColor(QPalette::Light, c.surface);
    palette.setColor(QPalette::Midlight, c.outlineVariant);
    palette.setColor(QPalette::Mid, c.outlineVariant);
    palette.setColor(QPalette::Dark, c.outline);
    // Must follow the calls above: setColor without a group writes all colour groups and would
    // overwrite these disabled entries.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c.onSurfaceVariant);
    // A dark window takes black, since the dark theme's outline is lighter than its window and
    // would look like a glow; a light window takes the outline.
    palette.setColor(QPalette::Shadow, c.window.lightness() < 128 ? QColor(Qt::black) : c.outline);
    return palette;
}

// Text colours come from the palette and fonts from TextStyle, so the sheet only draws shapes:
// cards, bars, buttons and the few surfaces around them.
// Every focusable control shows a 2-unit focus ring of at least 3:1 against what it replaces. A filled button
// draws its own ring (FilledButton) in the margin left around its fill.
QString styleSheetFor(const ThemeColors &c)
{
    // HexRgb drops the alpha, so a translucent colour has to go through rgba instead.
    const auto hex = [](const QColor &color) { return color.name(QColor::HexRgb); };
    // The %names are placeholders, not style sheet syntax, and each needs an entry in the table
    // below or it stays in the text. Borders that grow on focus are paid for in padding: an
    // outlined button has 1 + 24 on the right and 1 + 16 on the left, and with focus 2 + 23 and 2
    // + 15, so its label does not move. The transparent 2px borders reserve room for the ring in
    // the same way.
    QString sheet = uR"(
QWidget#Screen, QWidget#ScreenBody { background: %window; }
QLabel#TitleBar { background: %window; color: %onSurface; padding: 14px 16px; }
QWidget#BottomBar { background: %window; }
QFrame#Card { background: %surface; border: 1px solid %outlineVariant; border-radius: 12px; }
QFrame#Card QLabel, QFrame#Card QWidget#CardContent { background: transparent; border: none; }
QFrame#Divider { background: %outlineVariant; border: none; max-height: 1px; min-height: 1px; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QListView { background: %surface; color: %onSurface; border: 2px solid transparent; border-radius: 12px; padding: 4px 6px; }
QListView:focus { border-color: %primary; }
QFrame#Card QLabel[selectable="true"] { border: 2px solid transparent; border-radius: 4px; }
QFrame#Card QLabel[selectable="true"]:focus { border-color: %primary; }
QDialog { background: %surface; }
QDialog QLabel { background: transparent; }

QPushButton { min-height: 40px; padding: 0px 24px; border-radius: 20px; font-weight: 500; }
QPushButton[variant="filled"] { background: %primary; color: %onPrimary; border: none; margin: 4px; }
QPushButton[variant="filled"]:hover { background: %primaryHover; }
QPushButton[variant="filled"]:disabled { background: %disabledFill; color: %disabledText; }
QPushButton[variant="outlined"] { background: transparent; color: %primary; border: 1px solid %outline; padding: 0px 24px 0px 16px; }
QPushButton[variant="outlined"]:focus { border: 2px solid %onSurface; padding: 0px 23px 0px 15px; }
QPushButton[variant="outlined"]:hover, QPushButton[variant="text"]:hover { background: %primaryTint; }
QPushButton[variant="outlined"]:disabled { color: %disabledText; border-color: %disabledFill; }
QPushButton[variant="text"] { background: transparent; color: %primary; border: 2px solid transparent; padding: 0px 10px; }
QPushButton[variant="text"]:focus { border-color: %onSurface; }
QToolButton { border: none; border-radius: 20px; min-width: 40px; min-height: 40px; background: transparent; }
QToolButton:hover { background: %onSurfaceTint; }
QToolButton:focus { border: 2px solid %onSurface; }

QProgressBar { border: none; border-radius: 2px; background: %surfaceVariant; max-height: 4px; min-height: 4px; }
QProgressBar::chunk { background: %primary; border-radius: 2px; }
QProgressBar#OverallBar { border-radius: 5px; max-height: 10px; min-height: 10px; }
QProgressBar#OverallBar::chunk { border-radius: 5px; }

QComboBox { background: %surface; color: %onSurface; border: 1px solid %outline; border-radius: 4px; padding: 6px 32px 6px 12px; min-width: 120px; }
QComboBox:focus { border: 2px solid %primary; }
QComboBox::drop-down { border: none; width: 32px; }
QComboBox::down-arrow { image: none; width: 0px; height: 0px; }
QComboBox QAbstractItemView { background: %surface; color: %onSurface; border: 1px solid %outlineVariant; selection-background-color: %primaryTint; selection-color: %onSurface; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }
QScrollBar::handle:vertical { background: %outlineVariant; border-radius: 3px; min-height: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0px; width: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QToolTip { background: %onSurface; color: %surface; border: none; padding: 4px 8px; }
)"_s;
    // Longer names first, so that no name replaces the start of another.
    const std::pair<QString, QString> colors[] = {
        {u"%outlineVariant"_s, hex(c.outlineVariant)},
        {u"%surfaceVariant"_s, hex(c.surfaceVariant)},
        {u"%onSurfaceTint"_s, rgba(c.onSurface, 20)},
        {u"%onSurface"_s, hex(c.onSurface)},
        {u"%onPrimary"_s, hex(c.onPrimary)},
        {u"%primaryHover"_s, hex(c.primary.lightness() > 128 ? c.primary.lighter(112) : c.primary.darker(112))},
        {u"%primaryTint"_s, rgba(c.primary, 24)},
        {u"%primary"_s, hex(c.primary)},
        {u"%surface"_s, hex(c.surface)},
        {u"%outline"_s, hex(c.outline)},
        {u"%window"_s, hex(c.window)},
        {u"%disabledFill"_s, rgba(c.onSurface, 31)},
        {u"%disabledText"_s, rgba(c.onSurface, 97)},
    };
    // Replaces in table order. Were %surface to come first, %surfaceVariant would turn into
    // "#ffffffVariant" in the light theme. The values hold no percent sign, so a later pass cannot
    // alter an inserted colour. The hover colour depends on the primary: the dark theme's pale one
    // gets lighter, the light theme's deep one darker.
    for (const auto &[name, value] : colors)
        sheet.replace(name, value);
    return sheet;
}

} // namespace

QFont Theme::font(TextStyle style) const
{
    struct Spec {
        int pixelSize;
        QFont::Weight weight;
    };
    const Spec spec = [style]() -> Spec {
        switch (style) {
        case TextStyle::titleLarge: return {22, QFont::Normal};
        case TextStyle::titleMedium: return {16, QFont::Medium};
        case TextStyle::titleSmall: return {14, QFont::Medium};
        case TextStyle::bodyLarge: return {16, QFont::Normal};
        case TextStyle::bodyMedium: return {14, QFont::Normal};
        case TextStyle::bodySmall: return {12, QFont::Normal};
        case TextStyle::labelLarge: return {14, QFont::Medium};
        }
        // Reached only by a value outside the enumerators, which then reads as bodyMedium. With no
        // default in the switch, compilers can warn when a new style has no case.
        return {14, QFont::Normal};
    }();
    // Starts from the application's font to keep its family. It is a copy, so a later change of
    // that font does not reach it.
    QFont font = QApplication::font();
    font.setPixelSize(spec.pixelSize);
    font.setWeight(spec.weight);
    return font;
}

void Theme::applyTo(QApplication &application) const
{
    QApplication::setPalette(palette);
    QFont base = QApplication::font();
    // The size of bodyMedium, for widgets that are given no TextStyle. It is set outright, not
    // scaled, so applying a theme again does not make the text grow.
    base.setPixelSize(14);
    QApplication::setFont(base);
    application.setStyleSheet(styleSheet);
}

const Theme &AppTheme::light()
{
    // A local static is built once, at the first call, even if threads race for it. The sheet's
    // replacements are thus not repeated, and the returned reference stays valid until the
    // program's statics are destroyed.
    static const Theme theme = [] {
        const ThemeColors colors = lightColors();
        return Theme{colors, paletteFor(colors), styleSheetFor(colors)};
    }();
    return theme;
}

const Theme &AppTheme::dark()
{
    static const Theme theme = [] {
        const ThemeColors colors = darkColors();
        return Theme{colors, paletteFor(colors), styleSheetFor(colors)};
    }();
    return theme;
}

// The reference names one of the two fixed themes and does not follow g_dark, so ask again after
// followPlatform instead of keeping it.
const Theme &AppTheme::current()
{
    return g_dark ? dark() : light();
}

bool AppTheme::isDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255 and is split in the middle: a grey window of 127 counts as
    // dark, one of 128 as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

bool AppTheme::followPlatform(const QPalette &platform)
{
    g_dark = isDark(platform);
    // Tells which mode now holds, not whether it changed; a caller that needs the difference must
    // compare with the earlier value.
    return g_dark;
}

} // namespace tarvane::app
