#include "app/views/elements/buttons.h"

#include "app/views/app_theme.h"

#include <QPushButton>
#include <QToolButton>

namespace tarvane::app {


namespace {
const QColor kDisabled = QColor(31, 35, 40, 97);
}

QPushButton *makeButton(ButtonKind kind, const QString &text, std::optional<Glyph> glyph)
{
    const ThemeColors &colors = AppTheme::light().colors;
    auto *button = new QPushButton(text);
    const char16_t *variant = kind == ButtonKind::filled ? u"filled" : kind == ButtonKind::outlined ? u"outlined" : u"text";
    button->setProperty("variant", QString::fromUtf16(variant));
    button->setFont(AppTheme::light().font(TextStyle::labelLarge));
    button->setCursor(Qt::PointingHandCursor);
    if (glyph) {
        const int gap = 8;
        button->setIcon(MaterialIcons::icon(*glyph, kind == ButtonKind::filled ? colors.onPrimary : colors.primary,
                                            kDisabled, 18, gap));
        button->setIconSize(QSize(18 + gap, 18));
    }
    return button;
}

QToolButton *makeIconButton(Glyph glyph, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setIcon(MaterialIcons::icon(glyph, AppTheme::light().colors.onSurfaceVariant, kDisabled, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace tarvane::app
