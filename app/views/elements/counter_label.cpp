/*
 * Puts an icon, a label and a count in a row that does not stretch beyond its natural width. The
 * colours of icon and label are fixed at construction, while setCount rewrites both the number and
 * its colour each time.
 */
#include "app/views/elements/counter_label.h"

#include "app/views/elements/glyph_label.h"
#include "app/views/elements/styled_label.h"

#include <QHBoxLayout>

namespace tarvane::app {

CounterLabel::CounterLabel(Glyph glyph, const QString &label, std::int64_t count, std::optional<QColor> countColor,
                           QWidget *parent)
    : QWidget(parent)
    , m_label(styledLabel(TextStyle::bodySmall, label))
    , m_count(styledLabel(TextStyle::bodyMedium))
{
    const Theme &theme = AppTheme::current();
    setForeground(m_label, theme.colors.onSurfaceVariant);
    QFont bold = m_count->font();
    bold.setWeight(QFont::Bold);
    m_count->setFont(bold);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new GlyphLabel(glyph, 16, theme.colors.onSurfaceVariant));
    layout->addWidget(m_label);
    layout->addSpacing(2);
    layout->addWidget(m_count);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    setCount(count, countColor);
}

// Leaving out countColor resets the count to onSurface, so a colour from an earlier call does not
// linger.
void CounterLabel::setCount(std::int64_t count, std::optional<QColor> countColor)
{
    m_count->setText(QString::number(count));
    setForeground(m_count, countColor.value_or(AppTheme::current().colors.onSurface));
}

QString CounterLabel::label() const
{
    return m_label->text();
}

QString CounterLabel::countText() const
{
    return m_count->text();
}

// Read back from the label's palette, so no separate copy has to be kept in step.
QColor CounterLabel::countColor() const
{
    return m_count->palette().color(QPalette::WindowText);
}

} // namespace tarvane::app
