#include "app/views/elements/glyph_label.h"

namespace tarvane::app {

GlyphLabel::GlyphLabel(Glyph glyph, int pixelSize, const QColor &color, QWidget *parent)
    : QLabel(parent)
    , m_glyph(glyph)
{
    setFont(MaterialIcons::font(pixelSize));
    setAlignment(Qt::AlignCenter);
    setFixedSize(pixelSize, pixelSize);
    setText(MaterialIcons::text(glyph));
    setColor(color);
}

void GlyphLabel::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    setText(MaterialIcons::text(glyph));
}

void GlyphLabel::setColor(const QColor &color)
{
    m_color = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

} // namespace tarvane::app
