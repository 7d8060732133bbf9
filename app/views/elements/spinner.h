#pragma once

#include "app/views/elements/animated_widget.h"

namespace tarvane::app {

// A small circular busy indicator: an arc in the accent colour turning while it is shown.
class Spinner : public AnimatedWidget
{
    Q_OBJECT
public:
    explicit Spinner(int diameter = 20, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void advance() override { m_angle = (m_angle + 6) % 360; }

private:
    int m_angle = 0; // degrees
};

} // namespace tarvane::app
