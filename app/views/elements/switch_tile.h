#pragma once

#include <QWidget>

class QLabel;

namespace tarvane::app {

class ToggleSwitch;

// A settings row: title, subtitle in the subdued colour, and a switch at the right.
// Clicking anywhere on the row acts like clicking the switch.
class SwitchTile : public QWidget
{
    Q_OBJECT
public:
    explicit SwitchTile(const QString &title, QWidget *parent = nullptr);

    void setValue(bool on, const QString &subtitle);

    [[nodiscard]] ToggleSwitch *toggle() const { return m_switch; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    ToggleSwitch *m_switch;
};

} // namespace tarvane::app
