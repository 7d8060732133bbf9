#pragma once

#include "app/views/elements/material_icons.h"

#include <QLabel>

namespace tarvane::app {

// One Material Icons glyph at a given size and colour.
class GlyphLabel : public QLabel
{
    Q_OBJECT
public:
    GlyphLabel(Glyph glyph, int pixelSize, const QColor &color, QWidget *parent = nullptr);

    void setGlyph(Glyph glyph);
    void setColor(const QColor &color);

    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QColor color() const { return m_color; }

private:
    Glyph m_glyph;
    QColor m_color;
};

} // namespace tarvane::app
