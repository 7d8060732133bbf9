#pragma once

#include <QAbstractButton>

namespace tarvane::app {

// An on/off switch: a rounded track with a round thumb, the accent colour when on.
//
// A click does not flip the switch by itself: it asks for the other value with toggleRequested, and the
// screen shows the new value once the controller has stored it. So the switch always shows the setting.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
    [[nodiscard]] bool hitButton(const QPoint &pos) const override;
};

} // namespace tarvane::app
