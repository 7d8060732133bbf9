#include "app/views/elements/screen_scaffold.h"

#include "app/views/elements/styled_label.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {
// Below this height the title gives its room to the screen's content: the window's own title bar names the
// program, and at 200 % on a small laptop screen every line counts.
constexpr int kHeightForTitle = 520;
} // namespace

ScreenScaffold::ScreenScaffold(QWidget *parent)
    : QWidget(parent)
    , m_title(styledLabel(TextStyle::titleLarge))
    , m_body(new QVBoxLayout)
    , m_bottom(new QHBoxLayout)
{
    setObjectName(u"Screen"_s);
    // A plain QWidget subclass paints a style sheet's background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    m_title->setObjectName(u"TitleBar"_s);

    m_body->setContentsMargins(16, 4, 16, 8);
    m_body->setSpacing(12);

    auto *bottom = new QWidget;
    bottom->setObjectName(u"BottomBar"_s);
    bottom->setAttribute(Qt::WA_StyledBackground);
    bottom->setLayout(m_bottom);
    m_bottom->setContentsMargins(16, 8, 16, 16);
    m_bottom->setSpacing(8);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    // The body takes all spare height, which keeps the bottom bar at the lower edge.
    layout->addLayout(m_body, 1);
    layout->addWidget(bottom);
}

void ScreenScaffold::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ScreenScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool roomy = event->size().height() >= kHeightForTitle;
    if (m_title->isVisibleTo(this) != roomy)
        m_title->setVisible(roomy);
}

QString ScreenScaffold::title() const
{
    return m_title->text();
}

} // namespace tarvane::app
