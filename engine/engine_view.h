#pragma once

#include <QWidget>

namespace tarvane::engine {

// The container the application module fills. It announces its first frame once the module has put
// content into it and the event loop has laid that content out, so a window can stay hidden until then.
class EngineView : public QWidget
{
    Q_OBJECT
public:
    explicit EngineView(QWidget *parent = nullptr);

    bool hasRenderedFirstFrame() const { return m_firstFrameDone; }

Q_SIGNALS:
    void firstFrame();

protected:
    void childEvent(QChildEvent *event) override;

private:
    bool m_firstFrameScheduled = false;
    bool m_firstFrameDone = false;
};

} // namespace tarvane::engine
