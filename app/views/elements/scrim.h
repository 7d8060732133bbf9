#pragma once

#include <QWidget>

namespace tarvane::app {

// Darkens the whole of its parent while a modal dialog is open, so the dialog stands out from the screen
// behind it. Follows the parent's size.
class Scrim : public QWidget
{
    Q_OBJECT
public:
    explicit Scrim(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tarvane::app
