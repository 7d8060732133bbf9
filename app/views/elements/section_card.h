#pragma once

#include "app/views/elements/material_icons.h"

#include <QFrame>

class QHBoxLayout;
class QLabel;

namespace tarvane::app {

class GlyphLabel;

// The titled card that groups a screen's content: the icon in the accent colour, the title,
// and below them one content widget.
class SectionCard : public QFrame
{
    Q_OBJECT
public:
    SectionCard(Glyph glyph, const QString &title, QWidget *content, QWidget *parent = nullptr);

    void setGlyph(Glyph glyph);
    // The icon's colour: the accent unless a state calls for another (a warning).
    void setGlyphColor(const QColor &color);
    void setTitle(const QString &title);

    [[nodiscard]] Glyph glyph() const;
    [[nodiscard]] QColor glyphColor() const;
    [[nodiscard]] GlyphLabel *icon() const { return m_glyph; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    // A control at the header's end, after the title (and any added before it).
    void addHeaderWidget(QWidget *widget);

private:
    GlyphLabel *m_glyph;
    QLabel *m_title;
    QWidget *m_content;
    QHBoxLayout *m_header;
};

} // namespace tarvane::app
