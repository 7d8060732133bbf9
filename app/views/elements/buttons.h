#pragma once

#include "app/views/elements/material_icons.h"

#include <optional>

class QPushButton;
class QToolButton;

namespace tarvane::app {

// The three button kinds of the look: filled with the accent, outlined, and text only.
enum class ButtonKind { filled, outlined, text };

// A button of that kind with an optional leading glyph.
[[nodiscard]] QPushButton *makeButton(ButtonKind kind, const QString &text, std::optional<Glyph> glyph = std::nullopt);

// A round button showing only a glyph, explained by its tooltip.
[[nodiscard]] QToolButton *makeIconButton(Glyph glyph, const QString &tooltip);

} // namespace tarvane::app
