#pragma once

#include "app/views/elements/material_icons.h"

#include <QObject>
#include <QPushButton>

#include <optional>

class QAbstractButton;
class QPainter;
class QRectF;
class QToolButton;

namespace tarvane::app {

// The three button kinds of the look: filled with the accent, outlined, and text only.
enum class ButtonKind { filled, outlined, text };

// The accent-filled button. Its focus ring is drawn apart from the fill, with a gap of the window's colour
// between, so the ring reads against the window and the accent alike (a ring touching the accent would be dark on
// dark teal, or light on light teal in the dark look). The style sheet leaves the room for it as a margin.
class FilledButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // The ring's width and its gap to the fill; the style sheet's margin for filled buttons is their sum.
    static constexpr int kRingWidth = 2;
    static constexpr int kRingGap = 2;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A button of that kind with an optional leading glyph.
[[nodiscard]] QPushButton *makeButton(ButtonKind kind, const QString &text, std::optional<Glyph> glyph = std::nullopt);
// Gives a button made elsewhere (a subclass) the look of that kind; makeButton's filled kind needs FilledButton.
void styleButton(QPushButton *button, ButtonKind kind, std::optional<Glyph> glyph = std::nullopt);

// A round button showing only a glyph, explained by its tooltip (which is also its accessible name).
[[nodiscard]] QToolButton *makeIconButton(Glyph glyph, const QString &tooltip);

// Return and Enter press the focused button, as Space does; outside dialogs Qt leaves them unhandled.
void clickOnReturn(QAbstractButton *button);

// The ring that marks what has the keyboard's focus: FilledButton::kRingWidth wide, in the text colour.
void paintFocusRing(QPainter &painter, const QRectF &ring, qreal radius);

// The event filter clickOnReturn installs.
class ReturnClicks : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tarvane::app
