#pragma once

#include "app/views/elements/material_icons.h"

#include <QLabel>

namespace tarvane::app {

// One Material Icons glyph at a given size and colour. It is drawn as a picture, not as text, so a screen reader
// meets a graphic named in words (MaterialIcons::words, or the name given) instead of a private-use character.
class GlyphLabel : public QLabel
{
    Q_OBJECT
public:
    GlyphLabel(Glyph glyph, int pixelSize, const QColor &color, QWidget *parent = nullptr);

    // A new glyph is named by its own words.
    void setGlyph(Glyph glyph);
    void setColor(const QColor &color);

    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QColor color() const { return m_color; }

private:
    void redraw();

    Glyph m_glyph;
    int m_pixelSize;
    QColor m_color;
};

} // namespace tarvane::app
