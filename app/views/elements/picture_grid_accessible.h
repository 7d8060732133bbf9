#pragma once

#include <QAccessibleWidget>

namespace tarvane::app {

class PictureGridView;

// What a screen reader meets in the picture grid: a list whose items are its headings and tiles, each named as the
// model names it, checkable, and pressed (toggled) as a click would. Qt's own accessibility knows only its own item
// views; without this the grid would read as an empty scroll area.
class PictureGridAccessible : public QAccessibleWidget
{
public:
    explicit PictureGridAccessible(PictureGridView *view);

    [[nodiscard]] int childCount() const override;
    [[nodiscard]] QAccessibleInterface *child(int index) const override;
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override;
    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override;

    // Makes Qt ask this class for every picture grid; once per program is enough, more does no harm.
    static void install();

private:
    [[nodiscard]] PictureGridView *view() const;
};

} // namespace tarvane::app
