/*
 * Keeps a glyph, a colour and a fixed square size, and renders them into a pixmap at construction
 * and whenever the glyph or colour changes.
 */
#include "app/views/elements/glyph_label.h"

namespace tarvane::app {

GlyphLabel::GlyphLabel(Glyph glyph, int pixelSize, const QColor &color, QWidget *parent)
    : QLabel(parent)
    , m_glyph(glyph)
    , m_pixelSize(pixelSize)
    , m_color(color)
{
    setAlignment(Qt::AlignCenter);
    setFixedSize(pixelSize, pixelSize);
    setAccessibleName(MaterialIcons::words(glyph));
    redraw();
}

void GlyphLabel::setGlyph(Glyph glyph)
{
    // An unchanged glyph returns early, which also keeps an accessible name set from outside.
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    setAccessibleName(MaterialIcons::words(glyph));
    redraw();
}

void GlyphLabel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    redraw();
}

void GlyphLabel::redraw()
{
    setPixmap(MaterialIcons::pixmap(m_glyph, m_color, m_pixelSize));
}

} // namespace tarvane::app
