#pragma once

#include <QComboBox>

namespace tarvane::app {

// A combo box in the application's look, with the icon font's drop-down arrow at its right.
class DropDown : public QComboBox
{
    Q_OBJECT
public:
    explicit DropDown(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tarvane::app
