#include "app/views/elements/log_list_card.h"

#include "app/views/app_theme.h"

#include <QListView>
#include <QVBoxLayout>

namespace tarvane::app {

LogListCard::LogListCard(LogListModel::Order order, QWidget *parent)
    : QFrame(parent)
    , m_model(new LogListModel(order, this))
    , m_view(new QListView)
{
    setObjectName(QStringLiteral("Card"));
    setAttribute(Qt::WA_StyledBackground);

    m_view->setModel(m_model);
    m_view->setFont(AppTheme::current().font(TextStyle::bodySmall));
    // Every line has the same height, so the view lays out tens of thousands of lines without measuring each.
    m_view->setUniformItemSizes(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // Takes focus so the arrow, page and Home/End keys scroll it; a line is current, never selected.
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setAccessibleName(QStringLiteral("Transfer log"));
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setSpacing(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_view);
    // In a screen that scrolls, the list keeps room for a few lines rather than shrinking to nothing.
    m_view->setMinimumHeight(m_view->fontMetrics().lineSpacing() * kLinesAtLeast + 2 * m_view->frameWidth() + 16);
}

QSize LogListCard::sizeHint() const
{
    return {QFrame::sizeHint().width(), minimumSizeHint().height()};
}

void LogListCard::setLog(const LogList &log)
{
    m_model->setLog(log);
}

} // namespace tarvane::app
