#pragma once

#include <functional>

#include "app/views/elements/larger_view.h"
#include "app/views/elements/picture_grid_layout.h"
#include "app/views/elements/picture_grid_model.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QTimer>

class QLabel;

#include <optional>

namespace tarvane::app {

class TransferController;

// The chosen device's groups as tiles under date headings, to choose what the next run takes. Only what is in view
// is painted, and only its pictures (with a row beyond) are asked of the device, after the view settles.
//
// A click toggles the tile under the pointer and makes it current where it is, without scrolling; Shift-click gives
// the range from the last clicked tile to this one that tile's new state; a heading's circle chooses or clears its
// date; Ctrl+A chooses all that is shown. The arrow keys, Home/End and Page Up/Down move the current item (headings
// included), Space toggles it. A double click on a tile, or Return on the current one, opens it in the larger view;
// the double click leaves the tile chosen as it was before it.
//
// A filter narrows what is shown; a group it hides keeps its choice.
class PictureGridView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit PictureGridView(TransferController &controller, QWidget *parent = nullptr);
    ~PictureGridView() override;

    // After a notification: rebuilt when the groups or the layout changed, else repainted.
    void refresh();

    [[nodiscard]] PictureGridModel &gridModel() { return m_model; }
    [[nodiscard]] const PictureGridLayout &gridLayout() const { return m_layout; }
    // Where an item is, in the viewport's coordinates.
    [[nodiscard]] QRect visualRect(const QModelIndex &index) const override;
    // A heading's choice circle, in the viewport's coordinates.
    [[nodiscard]] QRect headingBoxRect(int section) const;
    [[nodiscard]] QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // The date whose heading stays at the top of the view while its tiles scroll under it; none while the top of the
    // view shows a heading in its own place.
    [[nodiscard]] std::optional<int> pinnedSection() const;
    // The pinned heading's place, in the viewport's coordinates (pushed up by the next heading as it arrives).
    [[nodiscard]] QRect pinnedHeadingRect() const;
    // The label beside the scroll bar's thumb while it is dragged: the date at that height.
    [[nodiscard]] QLabel *thumbDate() const { return m_thumbDate; }
    // The object ids last asked for: what is in view and a row beyond, the visible first.
    [[nodiscard]] const QStringList &wanted() const { return m_wantedIds; }

    // Shows only the groups the filter lets through.
    void setFilter(GridFilter filter);
    [[nodiscard]] const GridFilter &filter() const { return m_filter; }

    enum class Choose { all, onlyNew, none };
    // Chooses among the shown groups: all, the new ones and only those, or none. Hidden ones keep their choice.
    void chooseShown(Choose which);
    // Chooses every shown group.
    void selectAll() override;

    // Opens the larger view at a tile (in shown order); the view while it is open.
    void openLargerView(int tile);
    [[nodiscard]] LargerView *largerView() const { return m_largerView; }
    // Toggles a row as a click does: a tile, or a heading's whole date.
    void toggle(int row) { toggleRow(row, false); }

    // The screen reader's items, by row, made as it asks for them.
    [[nodiscard]] QHash<int, QAccessible::Id> &accessibleItems() const { return m_accessibleItems; }

    static constexpr int kWantDelayMs = 30;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] int horizontalOffset() const override { return 0; }
    [[nodiscard]] int verticalOffset() const override;
    [[nodiscard]] bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    [[nodiscard]] QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void updateGeometries() override;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void relayout();
    void forgetAccessibleItems();
    // Toggles the item at row (a tile, or a heading's whole date); with extend, the range from the last toggled tile.
    void toggleRow(int row, bool extend);
    [[nodiscard]] QRect contentRectOfRow(int row) const;
    void askForPreviews();
    // Calls visit(section, tile, rect) for each tile whose rect (in content coordinates) meets the rows from..to.
    void forTilesBetween(int from, int to, const std::function<void(int, int, const QRect &)> &visit) const;
    void paintHeading(QPainter &painter, int section, const QRect &rect);
    // Follows the scroll bar's thumb while it is dragged.
    void showThumbDate();

    TransferController &m_controller;
    PictureGridModel m_model;
    PictureGridLayout m_layout;
    std::optional<int> m_anchor; // the tile last clicked, in shown order
    QTimer m_want;
    QStringList m_wantedIds;
    QHash<QString, int> m_wantedRows; // object id → row, for the pictures that arrive
    mutable QHash<int, QAccessible::Id> m_accessibleItems;
    QLabel *m_thumbDate = nullptr;
    GridFilter m_filter;
    QPointer<LargerView> m_largerView;
};

} // namespace tarvane::app
