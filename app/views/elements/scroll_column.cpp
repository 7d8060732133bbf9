/*
 * Wraps a column in a scroll area, which takes ownership of it; the caller must give the returned
 * area a parent or delete it.
 */
#include "app/views/elements/scroll_column.h"

#include <QScrollArea>
#include <QWidget>

namespace tarvane::app {

QScrollArea *scrollingColumn(QWidget *column)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ScreenScroll"));
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

} // namespace tarvane::app
