/*
 * Puts a title and subtitle beside a switch and makes the whole row clickable. A click on the row
 * is passed to the switch as its own click, so both ways lead to the same request. The shown value
 * changes only through setValue.
 */
#include "app/views/elements/switch_tile.h"

#include "app/views/elements/styled_label.h"
#include "app/views/elements/toggle_switch.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tarvane::app {

SwitchTile::SwitchTile(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(styledLabel(TextStyle::bodyLarge, title))
    , m_subtitle(styledLabel(TextStyle::bodyMedium))
    , m_switch(new ToggleSwitch)
{
    setForeground(m_subtitle, AppTheme::current().colors.onSurfaceVariant);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    // A screen reader meets the switch alone, so it carries the row's words.
    m_switch->setAccessibleName(title);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    // The texts take the spare width, so the switch stays at the right edge while long texts wrap.
    layout->addLayout(texts, 1);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

void SwitchTile::setValue(bool on, const QString &subtitle)
{
    // setChecked does not pass through nextCheckState, so showing a stored value sends no new
    // request.
    m_switch->setChecked(on);
    m_subtitle->setText(subtitle);
    m_switch->setAccessibleDescription(subtitle);
}

QString SwitchTile::title() const
{
    return m_title->text();
}

QString SwitchTile::subtitle() const
{
    return m_subtitle->text();
}

void SwitchTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the row does nothing, so a press can be cancelled by sliding off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_switch->click();
    QWidget::mouseReleaseEvent(event);
}

} // namespace tarvane::app
