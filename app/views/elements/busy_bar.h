#pragma once

#include "app/views/elements/animated_widget.h"

namespace tarvane::app {

// A progress bar without a value: a segment that keeps sliding along the track to show activity.
class BusyBar : public AnimatedWidget
{
    Q_OBJECT
public:
    explicit BusyBar(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void advance() override { ++m_step; }

private:
    int m_step = 0; // advances with each frame; one sweep is kSteps frames
};

} // namespace tarvane::app
