/*
 * Builds a card from a header row of icon and title with the content widget below. Setters and
 * getters go through to the icon and the title label, so the card keeps no copy of their state.
 * The header layout is kept as a member so that controls can be added later.
 */
#include "app/views/elements/section_card.h"

#include "app/views/elements/glyph_label.h"
#include "app/views/elements/styled_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvane::app {

SectionCard::SectionCard(Glyph glyph, const QString &title, QWidget *content, QWidget *parent)
    : QFrame(parent)
    , m_glyph(new GlyphLabel(glyph, 20, AppTheme::current().colors.primary))
    , m_title(styledLabel(TextStyle::titleSmall, title))
    , m_content(content)
    , m_header(new QHBoxLayout)
{
    setObjectName(QStringLiteral("Card"));
    setAttribute(Qt::WA_StyledBackground);

    m_header->setSpacing(8);
    m_header->addWidget(m_glyph);
    // The title takes the spare width, which pushes widgets from addHeaderWidget to the right end.
    m_header->addWidget(m_title, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(m_header);
    // The layout makes content a child of the card, so it is deleted with the card.
    layout->addWidget(m_content);
}

void SectionCard::addHeaderWidget(QWidget *widget)
{
    m_header->addWidget(widget, 0, Qt::AlignVCenter);
}

void SectionCard::setGlyph(Glyph glyph)
{
    m_glyph->setGlyph(glyph);
}

void SectionCard::setGlyphColor(const QColor &color)
{
    m_glyph->setColor(color);
}

QColor SectionCard::glyphColor() const
{
    return m_glyph->color();
}

void SectionCard::setTitle(const QString &title)
{
    m_title->setText(title);
}

Glyph SectionCard::glyph() const
{
    return m_glyph->glyph();
}

QString SectionCard::title() const
{
    return m_title->text();
}

} // namespace tarvane::app
