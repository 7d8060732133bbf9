#pragma once

#include "app/views/elements/material_icons.h"

#include <QObject>

#include <optional>

class QAbstractButton;
class QPushButton;
class QToolButton;

namespace tarvane::app {

// The three button kinds of the look: filled with the accent, outlined, and text only.
enum class ButtonKind { filled, outlined, text };

// A button of that kind with an optional leading glyph.
[[nodiscard]] QPushButton *makeButton(ButtonKind kind, const QString &text, std::optional<Glyph> glyph = std::nullopt);

// A round button showing only a glyph, explained by its tooltip (which is also its accessible name).
[[nodiscard]] QToolButton *makeIconButton(Glyph glyph, const QString &tooltip);

// Return and Enter press the focused button, as Space does; outside dialogs Qt leaves them unhandled.
void clickOnReturn(QAbstractButton *button);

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
