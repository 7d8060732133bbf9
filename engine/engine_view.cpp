#include "engine/engine_view.h"

#include <QChildEvent>
#include <QLayout>
#include <QTimer>

namespace tarvane::engine {

EngineView::EngineView(QWidget *parent) : QWidget(parent)
{
}

void EngineView::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->type() != QEvent::ChildAdded || !event->child()->isWidgetType() || m_firstFrameScheduled)
        return;
    m_firstFrameScheduled = true;
    // The module builds its screens in one go; the frame is ready once control is back in the event loop.
    QTimer::singleShot(0, this, [this] {
        if (layout())
            layout()->activate();
        m_firstFrameDone = true;
        Q_EMIT firstFrame();
    });
}

} // namespace tarvane::engine
