/*
 * Shows the device's groups as a scrolling grid of tiles under date headings and turns clicks and
 * keys into changes of the controller's choice. The model numbers rows and tiles, the layout
 * places them in content coordinates, and the view joins the two by subtracting the scroll offset;
 * painting, hit testing and cursor movement depend on both describing the same sections. refresh()
 * therefore replaces the model's contents and then runs relayout(), which also sets the scroll
 * range. Layout changes and scrolling start a short timer, after which previews are requested for
 * the tiles in and near view.
 */
#include "app/views/elements/picture_grid_view.h"

#include "app/controllers/transfer_controller.h"
#include "app/services/preview_cache.h"
#include "app/views/app_theme.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/grid_tile.h"
#include "app/views/elements/larger_view.h"
#include "app/views/elements/scrim.h"
#include "app/views/elements/picture_grid_accessible.h"
#include "app/views/elements/picture_tile.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStyleOptionSlider>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// Used for painting and for hit testing, and paintHeading() indents the title by it.
constexpr int kBoxSide = 22;

} // namespace

PictureGridView::PictureGridView(TransferController &controller, QWidget *parent)
    : QAbstractItemView(parent), m_controller(controller), m_model(controller.choice())
{
    // Comes before anything can ask for this widget's accessible interface, since Qt keeps the
    // first one it creates for an object.
    PictureGridAccessible::install();
    setObjectName(u"pictureGrid"_s);
    setAccessibleName(u"Photos and videos on the device"_s);
    setModel(&m_model);
    // What is chosen lives in the controller's choice; the selection model serves only to hold the
    // current index.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the grid for the next widget instead of walking through its items.
    setTabKeyNavigation(false);
    // Always there, so that a scroll bar coming and going does not change the columns while the height follows them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    viewport()->setAutoFillBackground(false);

    // Restarting a running single-shot timer postpones it, so a burst of scrolling ends in one
    // request once it pauses.
    m_want.setSingleShot(true);
    m_want.setInterval(kWantDelayMs);
    connect(&m_want, &QTimer::timeout, this, &PictureGridView::askForPreviews);
    // A child of the view, not of the viewport, so it floats over the tiles and the scroll bar's
    // coordinates map to it directly. It has to exist before the connections below can use it.
    m_thumbDate = new QLabel(this);
    m_thumbDate->setObjectName(u"thumbDate"_s);
    m_thumbDate->setTextFormat(Qt::PlainText);
    m_thumbDate->setMargin(6);
    m_thumbDate->setAutoFillBackground(true);
    {
        const ThemeColors &colors = AppTheme::current().colors;
        QPalette palette = m_thumbDate->palette();
        palette.setColor(QPalette::Window, colors.onSurface);
        palette.setColor(QPalette::WindowText, colors.surface);
        m_thumbDate->setPalette(palette);
        m_thumbDate->setFont(AppTheme::current().font(TextStyle::titleSmall));
    }
    m_thumbDate->hide();
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::sliderPressed, this, &PictureGridView::showThumbDate);
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        // The value also changes through the wheel, the keys and setValue(); the label belongs to
        // dragging the thumb.
        if (verticalScrollBar()->isSliderDown())
            showThumbDate();
    });
    connect(bar, &QScrollBar::sliderReleased, m_thumbDate, &QWidget::hide);
    connect(&m_controller.previews(), &PreviewCache::arrived, this, [this](const QString &objectId) {
        // Previews no longer wanted are not in the map and cause no repaint. The row is checked
        // because the map is rewritten only at the next askForPreviews(), while a rebuild may
        // already have shortened the list.
        const auto found = m_wantedRows.constFind(objectId);
        if (found != m_wantedRows.constEnd() && *found < m_model.rowCount())
            viewport()->update(visualRect(m_model.index(*found)));
    });
    refresh();
}

PictureGridView::~PictureGridView()
{
    // The items are registered with Qt's accessibility, which does not tie them to this widget's
    // lifetime, so they are deleted here.
    forgetAccessibleItems();
}

void PictureGridView::forgetAccessibleItems()
{
    for (const QAccessible::Id id : std::as_const(m_accessibleItems))
        QAccessible::deleteAccessibleInterface(id);
    // With the map empty, PictureGridAccessible::child() registers new items as they are asked
    // for.
    m_accessibleItems.clear();
}

void PictureGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    // Announces the move to a screen reader, and only when the grid has the focus, so a current
    // item set in the background is not read out. The child number is the row, as
    // PictureGridAccessible::child() expects.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void PictureGridView::refresh()
{
    const FolderLayout layout = m_controller.settings().layout();
    // Nothing would be shown differently except marks, so the scroll position, the anchor and the
    // accessible items all stay valid and a repaint through the model is enough.
    if (m_model.isBuiltFrom(m_controller.choice(), layout, m_filter)) {
        m_model.choiceChanged();
        return;
    }
    // The same groups with new marks (hiding the imported ones): the view stays where it was.
    const bool sameGroups = m_model.holdsGroupsOf(m_controller.choice()) && m_model.filter() == m_filter;
    // This and sameGroups must be read before rebuild(), which overwrites the model's groups and
    // filter and resets the view.
    const int was = verticalScrollBar()->value();
    // Its tiles are numbered in the order being replaced.
    if (m_largerView)
        m_largerView->close();
    // The items know themselves by row number, and after the rebuild the same number may show
    // another group.
    forgetAccessibleItems();
    m_model.rebuild(layout, m_filter);
    // The anchor is a tile number in the old order, so a Shift click after the rebuild must not
    // extend from it.
    m_anchor.reset();
    // The scroll range has to fit the new content before the position is restored, because
    // setValue() clamps to the range in force.
    relayout();
    verticalScrollBar()->setValue(sameGroups ? was : 0);
}

void PictureGridView::setFilter(GridFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    refresh();
    verticalScrollBar()->setValue(0);
}

void PictureGridView::chooseShown(Choose which)
{
    // Unfiltered, the whole choice changes at once.
    if (!m_filter.narrows()) {
        switch (which) {
        case Choose::all: m_controller.chooseAllGroups(); return;
        case Choose::onlyNew: m_controller.chooseNewGroups(); return;
        case Choose::none: m_controller.chooseNoGroups(); return;
        }
    }
    // With a filter in force the shown tiles alone are changed, and what it hides keeps its state.
    // Choosing only new ones turns imported tiles off as well: of tiles new, imported, new, the
    // first and third go into on and the second into off. Both lists are complete before the
    // controller is called, so the loop reads a model that is not changing under it.
    std::vector<std::size_t> on;
    std::vector<std::size_t> off;
    for (int tile = 0; tile < m_model.tileCount(); ++tile) {
        const bool choose = which == Choose::all || (which == Choose::onlyNew && !m_model.isThere(tile));
        (choose ? on : off).push_back(m_model.order()[static_cast<std::size_t>(tile)]);
    }
    if (!off.empty())
        m_controller.chooseGroups(off, false);
    if (!on.empty())
        m_controller.chooseGroups(on, true);
}

void PictureGridView::openLargerView(int tile)
{
    // One larger view at a time; a tile number outside the shown order is ignored.
    if (m_largerView || tile < 0 || tile >= m_model.tileCount())
        return;
    m_largerView = new LargerView(m_model, m_controller.previews(), tile, window());
    m_largerView->setAttribute(Qt::WA_DeleteOnClose);
    auto *scrim = new Scrim(window());
    connect(m_largerView, &QDialog::finished, scrim, &QObject::deleteLater);
    // Walking the larger view walks the grid: closed, the grid is at the group last shown.
    connect(m_largerView, &LargerView::tileShown, this, [this](int shown) {
        // The larger view speaks of tiles in shown order, while the current index needs a row,
        // which also counts the headings.
        if (shown < m_model.tileCount())
            setCurrentIndex(m_model.index(m_model.tileRow(shown)));
    });
    connect(m_largerView, &QDialog::finished, this, [this] {
        window()->activateWindow();
        setFocus(Qt::OtherFocusReason);
        m_want.start();
    });
    // open() returns at once, so the handlers above must be connected before it and the work on
    // closing is done in them.
    m_largerView->open();
}

void PictureGridView::relayout()
{
    std::vector<int> sizes;
    sizes.reserve(m_model.sections().size());
    for (const auto &section : m_model.sections())
        sizes.push_back(section.count);
    // The section sizes are passed in the model's order, so a section number means the same in the
    // layout and the model.
    m_layout.arrange(sizes, viewport()->width());
    // Must follow arrange(), since the scroll range is taken from the new height. The timer comes
    // last because other tiles may now be in view.
    updateGeometries();
    viewport()->update();
    m_want.start();
}

void PictureGridView::updateGeometries()
{
    QAbstractItemView::updateGeometries();
    const int shown = viewport()->height();
    // The last position puts the content's end at the bottom of the view: 3000 pixels of content
    // in a view of 800 scroll from 0 to 2200. Content shorter than the view gives 0, not a
    // negative maximum.
    verticalScrollBar()->setRange(0, std::max(0, m_layout.height() - shown));
    verticalScrollBar()->setPageStep(shown);
    // One step moves by a row of tiles and the gap under it, for example 100 + 4 = 104 pixels.
    verticalScrollBar()->setSingleStep(m_layout.tileSide() + PictureGridLayout::kGap);
}

int PictureGridView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

QRect PictureGridView::contentRectOfRow(int row) const
{
    if (row < 0 || row >= m_model.rowCount())
        return {};
    const int section = m_model.sectionOfRow(row);
    const std::optional<int> tile = m_model.tileOfRow(row);
    if (!tile)
        return m_layout.headingRect(section);
    // The model counts tiles through the whole list and the layout counts them within a section,
    // hence the subtraction of the section's first tile.
    return m_layout.tileRect(section, *tile - m_model.sections()[static_cast<std::size_t>(section)].first);
}

QRect PictureGridView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    return contentRectOfRow(index.row()).translated(0, -verticalOffset());
}

std::optional<int> PictureGridView::pinnedSection() const
{
    if (m_layout.sectionCount() == 0)
        return std::nullopt;
    const int top = verticalOffset();
    const int section = m_layout.sectionAt(top);
    // A heading exactly at the top edge is still in its own place and needs no pinned copy; one
    // pixel further it does.
    if (section < 0 || m_layout.headingRect(section).top() >= top)
        return std::nullopt;
    return section;
}

QRect PictureGridView::pinnedHeadingRect() const
{
    const std::optional<int> section = pinnedSection();
    if (!section)
        return {};
    int y = 0;
    // The next heading pushes the pinned one out upwards. When it is 30 pixels below the top, y is
    // min(0, 30 - 40) = -10; from 40 pixels on, the pinned heading rests at 0.
    if (*section + 1 < m_layout.sectionCount())
        y = std::min(0, m_layout.headingRect(*section + 1).top() - verticalOffset() - PictureGridLayout::kHeadingHeight);
    return {0, y, viewport()->width(), PictureGridLayout::kHeadingHeight};
}

void PictureGridView::showThumbDate()
{
    QScrollBar *bar = verticalScrollBar();
    if (m_layout.sectionCount() == 0) {
        m_thumbDate->hide();
        return;
    }
    // The date at the top of the view the thumb gives.
    const int section = m_layout.sectionAt(bar->sliderPosition());
    m_thumbDate->setText(m_model.sections()[static_cast<std::size_t>(section)].title);
    m_thumbDate->adjustSize();
    // The style computes where the thumb is drawn from these values, so they must mirror the bar's
    // present range and position.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.upsideDown = bar->invertedAppearance();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QPoint centre = bar->mapTo(this, thumb.center());
    const int x = bar->mapTo(this, QPoint(0, 0)).x() - m_thumbDate->width() - 8;
    // Centres the label on the thumb and keeps it within the view. The inner max keeps the upper
    // bound from falling below 0, which std::clamp does not allow, when the view is lower than the
    // label.
    const int y = std::clamp(centre.y() - m_thumbDate->height() / 2, 0, std::max(0, height() - m_thumbDate->height()));
    m_thumbDate->move(x, y);
    m_thumbDate->show();
    // The viewport is a sibling of the label, so the label has to be raised to lie over it.
    m_thumbDate->raise();
}

QRect PictureGridView::headingBoxRect(int section) const
{
    QRect heading = m_layout.headingRect(section).translated(0, -verticalOffset());
    // The circle follows the pinned heading, so that a click is tested where the circle is
    // painted. With nothing pinned the optional is empty and equals no section.
    if (pinnedSection() == section)
        heading = pinnedHeadingRect();
    // QRect's centre of a 40 pixel heading at 0 is 19, so the box starts at 19 - 11 + 1 = 9 and
    // leaves 9 pixels above and below.
    return {heading.left() + 2, heading.center().y() - kBoxSide / 2 + 1, kBoxSide, kBoxSide};
}

QModelIndex PictureGridView::indexAt(const QPoint &point) const
{
    // The pinned heading covers the tiles scrolling under it.
    if (const std::optional<int> pinned = pinnedSection(); pinned && pinnedHeadingRect().contains(point))
        return m_model.index(m_model.headingRow(*pinned));
    // The layout knows content coordinates, so the scroll offset is added to the point.
    const PictureGridLayout::Hit hit = m_layout.at(point + QPoint(0, verticalOffset()));
    // Gaps and the space below the tiles give no index. The upper bound matters because the layout
    // follows the model only at the next relayout().
    if (hit.section < 0 || hit.section >= static_cast<int>(m_model.sections().size()))
        return {};
    if (hit.tile < 0)
        return m_model.index(m_model.headingRow(hit.section));
    return m_model.index(m_model.tileRow(m_model.sections()[static_cast<std::size_t>(hit.section)].first + hit.tile));
}

void PictureGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    QRect rect = contentRectOfRow(index.row());
    // A tile in its date's first row brings the heading along, so the date is never hidden above it; a later row
    // keeps clear of the heading pinned over the top of the view.
    if (const std::optional<int> tile = m_model.tileOfRow(index.row())) {
        const int section = m_model.sectionOfTile(*tile);
        if (*tile - m_model.sections()[static_cast<std::size_t>(section)].first < m_layout.columns())
            rect.setTop(m_layout.headingRect(section).top());
        else
            rect.setTop(rect.top() - PictureGridLayout::kHeadingHeight);
    }
    const int shown = viewport()->height();
    const int top = verticalOffset();
    int value = top;
    switch (hint) {
    case PositionAtTop: value = rect.top(); break;
    // QRect's bottom is its last pixel, hence the + 1: a tile on pixels 1000 to 1099 in a view of
    // 800 gives 300.
    case PositionAtBottom: value = rect.bottom() + 1 - shown; break;
    case PositionAtCenter: value = rect.center().y() - shown / 2; break;
    case EnsureVisible:
        // Something taller than the view is aligned at its top, since its end could only be shown
        // by hiding its start. An item already in view leaves the position unchanged.
        if (rect.top() < top || rect.height() > shown)
            value = rect.top();
        else if (rect.bottom() >= top + shown)
            value = rect.bottom() + 1 - shown + PictureGridLayout::kGap;
        break;
    }
    // Values beyond either end are allowed here, as the scroll bar clamps them to its range.
    verticalScrollBar()->setValue(value);
}

QModelIndex PictureGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = m_model.rowCount();
    if (rows == 0)
        return {};
    const auto tileIndex = [this](int tile) { return m_model.index(m_model.tileRow(tile)); };
    const QModelIndex current = currentIndex();
    // Without a current item, whichever key was pressed goes to the first tile, or to the first
    // row if there are no tiles.
    if (!current.isValid())
        return m_model.tileCount() > 0 ? tileIndex(0) : m_model.index(0);

    const int row = current.row();
    const int columns = m_layout.columns();
    const int section = m_model.sectionOfRow(row);
    const auto &sections = m_model.sections();
    const auto &here = sections[static_cast<std::size_t>(section)];
    const std::optional<int> tile = m_model.tileOfRow(row);
    // For a heading the position in the section is -1 and the column 0, so movement from a heading
    // continues in the first column.
    const int inSection = tile ? *tile - here.first : -1;
    const int column = tile ? inSection % columns : 0;

    // The item at a content height, in the given column: a heading, or the tile of that row nearest the column.
    const auto itemAtHeight = [&](int y) {
        y = std::clamp(y, 0, std::max(0, m_layout.height() - 1));
        const int s = m_layout.sectionAt(y);
        const auto &target = sections[static_cast<std::size_t>(s)];
        const int r = m_layout.rowAt(s, y);
        if (r < 0)
            return m_model.index(m_model.headingRow(s));
        // rowAt() may answer past the last row for the space under a section, so the row is
        // limited first and the tile after it. With 5 columns and 12 tiles, row 2 and column 4
        // would be tile 14 and becomes tile 11, the last.
        const int lastRow = m_layout.rowsIn(s) - 1;
        return tileIndex(target.first + std::min(std::min(r, lastRow) * columns + column, target.count - 1));
    };

    switch (cursorAction) {
    case MoveLeft:
    // Left and right step through rows of the flat list, so they stop on headings between sections
    // and stay put at either end.
    case MovePrevious: return m_model.index(std::max(0, row - 1));
    case MoveRight:
    case MoveNext: return m_model.index(std::min(rows - 1, row + 1));
    case MoveHome: return m_model.tileCount() > 0 ? tileIndex(0) : m_model.index(0);
    case MoveEnd: return m_model.index(rows - 1);
    case MoveUp:
        // Up goes one row higher in the same column: with 5 columns, tile 7 of a section leads to
        // tile 2. From the first row it leads to the heading.
        if (tile && inSection >= columns)
            return tileIndex(*tile - columns);
        if (tile)
            return m_model.index(m_model.headingRow(section));
        if (section == 0)
            return current;
        {
            // From a heading, up enters the last row of the section above. The column is 0 here,
            // so with 12 tiles in 5 columns this is tile 10.
            const auto &above = sections[static_cast<std::size_t>(section - 1)];
            const int lastRow = m_layout.rowsIn(section - 1) - 1;
            return tileIndex(above.first + std::min(lastRow * columns + column, above.count - 1));
        }
    case MoveDown:
        if (!tile)
            return here.count > 0 ? tileIndex(here.first) : current;
        if (inSection + columns < here.count)
            return tileIndex(*tile + columns);
        // There is another row below, but it is too short to reach this column, so its last tile
        // is taken. With 12 tiles in 5 columns, tile 8 has nothing at 13 and goes to 11; from the
        // last row the step leads to the next heading.
        if (inSection / columns < m_layout.rowsIn(section) - 1)
            return tileIndex(here.first + here.count - 1);
        if (section + 1 < static_cast<int>(sections.size()))
            return m_model.index(m_model.headingRow(section + 1));
        return current;
    // Measures a page from the item's centre, not its edge, and itemAtHeight() keeps the target
    // within the content and the column.
    case MovePageUp: return itemAtHeight(contentRectOfRow(row).center().y() - viewport()->height());
    case MovePageDown: return itemAtHeight(contentRectOfRow(row).center().y() + viewport()->height());
    }
    return current;
}

void PictureGridView::toggleRow(int row, bool extend)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const std::optional<int> tile = m_model.tileOfRow(row);
    std::vector<std::size_t> units;
    if (!tile) {
        // A date: all of it, unless all of it is chosen already.
        const int section = m_model.sectionOfRow(row);
        const auto &s = m_model.sections()[static_cast<std::size_t>(section)];
        // A partly chosen date is completed first; only a fully chosen one is cleared.
        const bool choose = m_model.chosenIn(section) < s.count;
        units.assign(m_model.order().begin() + s.first, m_model.order().begin() + s.first + s.count);
        m_controller.chooseGroups(units, choose);
        return;
    }
    // The range takes on the anchor's own state instead of flipping tiles one by one, and it may
    // run across headings because tiles are numbered through. Anchor 7 and tile 3 cover tiles 3 to
    // 7. The anchor stays, so another Shift click extends from the same place.
    if (extend && m_anchor && *m_anchor < m_model.tileCount()) {
        const bool choose = m_model.isChosen(*m_anchor);
        const int from = std::min(*m_anchor, *tile);
        const int to = std::max(*m_anchor, *tile);
        units.assign(m_model.order().begin() + from, m_model.order().begin() + to + 1);
        m_controller.chooseGroups(units, choose);
        return;
    }
    // A plain toggle sets the anchor for a later extension; toggling a heading leaves it alone.
    m_anchor = *tile;
    units.push_back(m_model.order()[static_cast<std::size_t>(*tile)]);
    m_controller.chooseGroups(units, !m_model.isChosen(*tile));
}

void PictureGridView::selectAll()
{
    chooseShown(Choose::all);
}

void PictureGridView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // An ignored event is passed on to the parent widget.
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // A heading toggles its date from its circle only: the words are there to be read.
    const bool tile = m_model.tileOfRow(index.row()).has_value();
    // The area that takes the click is 6 pixels larger on each side than the circle, 34 by 34
    // instead of 22 by 22.
    const bool box = !tile
        && headingBoxRect(m_model.sectionOfRow(index.row())).adjusted(-6, -6, 6, 6).contains(event->position().toPoint());
    // The item clicked becomes current where it is: were it scrolled into view, the second press of a double click
    // would land on whatever moved under the pointer.
    const bool autoScrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    setAutoScroll(autoScrolls);
    if (tile || box)
        toggleRow(index.row(), tile && event->modifiers().testFlag(Qt::ShiftModifier));
}

void PictureGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press toggled the tile; the double click opens it instead, and it stays as it was before.
    // A heading's circle takes both clicks: its date is back where it was.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click on a heading or beside the tiles is handled as another plain press.
    const std::optional<int> tile = index.isValid() ? m_model.tileOfRow(index.row()) : std::nullopt;
    if (!tile) {
        mousePressEvent(event);
        return;
    }
    // A plain first press has made this tile the anchor and is undone here. After a Shift press
    // that extended from another tile, the anchor lies elsewhere and the range stays as chosen.
    if (m_anchor == *tile) {
        const std::vector<std::size_t> units{m_model.order()[static_cast<std::size_t>(*tile)]};
        m_controller.chooseGroups(units, !m_model.isChosen(*tile));
    }
    openLargerView(*tile);
}

void PictureGridView::mouseMoveEvent(QMouseEvent *event)
{
    // No rubber band, no drag: a choice is made by clicks.
    event->accept();
}

void PictureGridView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void PictureGridView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && currentIndex().isValid()) {
        // Shift with the space bar extends from the anchor just as a Shift click does; on a
        // heading it makes no difference.
        toggleRow(currentIndex().row(), event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    // Return on a tile opens it larger; on a heading it belongs to the screen (a default button).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const std::optional<int> tile = currentIndex().isValid() ? m_model.tileOfRow(currentIndex().row()) : std::nullopt;
        if (tile) {
            openLargerView(*tile);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void PictureGridView::focusInEvent(QFocusEvent *event)
{
    QAbstractItemView::focusInEvent(event);
    // Focus from the keyboard lands on the first item, scrolled into view. A click makes the item under the pointer
    // current itself: scrolling to the first item now would move the grid from under the press on its way here.
    if (event->reason() != Qt::MouseFocusReason && !currentIndex().isValid() && m_model.rowCount() > 0)
        selectionModel()->setCurrentIndex(moveCursor(MoveHome, Qt::NoModifier), QItemSelectionModel::NoUpdate);
    // The focus ring is painted only while the grid has the focus, so gaining it needs a repaint,
    // and losing it does too.
    viewport()->update();
}

void PictureGridView::focusOutEvent(QFocusEvent *event)
{
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

void PictureGridView::showEvent(QShowEvent *event)
{
    QAbstractItemView::showEvent(event);
    // While hidden, askForPreviews() requests nothing; relayout() starts the timer again and so
    // brings the previews in.
    relayout();
}

void PictureGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    relayout();
}

void PictureGridView::scrollContentsBy(int dx, int dy)
{
    // The base class repaints the whole viewport. The pinned heading needs that, as it does not
    // move along with the content.
    QAbstractItemView::scrollContentsBy(dx, dy);
    m_want.start();
}

void PictureGridView::askForPreviews()
{
    m_wantedIds.clear();
    m_wantedRows.clear();
    if (m_model.tileCount() == 0 || !isVisible()) {
        // With no tiles or out of sight, the empty list replaces whatever the grid asked for last.
        m_controller.previews().want({});
        return;
    }
    const int top = verticalOffset();
    const int shown = viewport()->height();
    // Two rows of tiles, looked at both below and above the view.
    const int beyond = 2 * (m_layout.tileSide() + PictureGridLayout::kGap);
    QStringList after; // the rows beyond what is in view, asked for once it is
    const auto take = [&](int from, int to, QStringList &into) {
        forTilesBetween(from, to, [&](int, int tile, const QRect &) {
            const QString &id = GroupChoice::groupKey(m_model.unitOfTile(tile));
            // A tile cut by the edge of the view falls into two of the ranges below; the first one
            // to take it decides its place in the list.
            if (!m_wantedRows.contains(id)) {
                m_wantedRows.insert(id, m_model.tileRow(tile));
                into << id;
            }
        });
    };
    // The order of these calls is the order of the request: what is in view, then the rows below,
    // then those above. At the top of the content the last range is empty, as its end lies before
    // its start, and forTilesBetween() returns at once.
    take(top, top + shown - 1, m_wantedIds);
    take(top + shown, top + shown + beyond, after);
    take(std::max(0, top - beyond), top - 1, after);
    m_wantedIds += after;
    m_controller.previews().want(m_wantedIds);
}

void PictureGridView::paintHeading(QPainter &painter, int section, const QRect &rect)
{
    const Theme &theme = AppTheme::current();
    const auto &s = m_model.sections()[static_cast<std::size_t>(section)];
    const int chosen = m_model.chosenIn(section);
    // The circle's place comes from the section, not from rect. For the pinned section it is
    // therefore the pinned place even while the heading is drawn at its own, and the pinned
    // heading is painted over it later.
    paintChoiceCircle(painter, headingBoxRect(section), chosen, s.count, false);
    const QRect words = rect.adjusted(kBoxSide + 12, 0, -8, 0);
    painter.setFont(theme.font(TextStyle::titleSmall));
    painter.setPen(theme.colors.onSurface);
    // Measured before the font changes, because the count is placed 12 pixels after the title as
    // the title's font sets it.
    const QFontMetrics titleMetrics(painter.font());
    painter.drawText(words, Qt::AlignLeft | Qt::AlignVCenter, s.title);
    painter.setFont(theme.font(TextStyle::bodySmall));
    painter.setPen(theme.colors.onSurfaceVariant);
    const QString count = QString::number(chosen) + u" of "_s + QString::number(s.count) + u" chosen"_s;
    painter.drawText(words.adjusted(titleMetrics.horizontalAdvance(s.title) + 12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     count);
}

void PictureGridView::paintEvent(QPaintEvent *event)
{
    const ThemeColors &colors = AppTheme::current().colors;
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    // The viewport does not fill its own background, so the exposed area is cleared here.
    painter.fillRect(dirty, colors.surface);
    if (m_model.tileCount() == 0)
        return;

    const int offset = verticalOffset();
    // The exposed area is turned into content coordinates, in which the layout answers; drawing
    // subtracts the offset again.
    const int from = dirty.top() + offset;
    const int to = dirty.bottom() + offset;
    // -1 matches no row, so without the focus or a current item no ring is drawn.
    const int current = hasFocus() && currentIndex().isValid() ? currentIndex().row() : -1;
    PreviewCache &previews = m_controller.previews();
    for (int s = m_layout.sectionAt(from); s >= 0 && s < m_layout.sectionCount(); ++s) {
        const QRect heading = m_layout.headingRect(s);
        // Headings lie in ascending order, so the first one below the exposed area ends the loop.
        // One above it is merely skipped, as its section's tiles or the next heading may still be
        // exposed.
        if (heading.top() > to)
            break;
        if (heading.bottom() < from)
            continue;
        const QRect shown = heading.translated(0, -offset);
        paintHeading(painter, s, shown);
        if (current == m_model.headingRow(s))
            paintFocusRing(painter, QRectF(shown).adjusted(1, 1, -1, -1), 6);
    }
    forTilesBetween(from, to, [&](int, int tile, const QRect &placed) {
        const MediaUnit &unit = m_model.unitOfTile(tile);
        const QRect rect = placed.translated(0, -offset);
        // The marks and the picture are read anew at each paint, so a repaint is enough to show a
        // changed choice or a preview that has arrived.
        GridTileLook look{.picture = previews.picture(unit.primary().objectId()),
                          .fileType = fileTypeOf(unit.primary().name()),
                          .live = unit.paired().has_value(),
                          .edited = !unit.extras().empty(),
                          .video = unit.primary().kind() == MediaKind::video,
                          .chosen = m_model.isChosen(tile),
                          .there = m_model.isThere(tile)};
        paintGridTile(painter, rect, look);
        // Around the tile, in the gap beside it: the picture itself stays whole.
        if (current == m_model.tileRow(tile))
            paintFocusRing(painter, QRectF(rect).adjusted(-1, -1, 1, 1), 7);
    });
    // Where am I: the date in view stays at the top, over its tiles.
    if (const std::optional<int> pinned = pinnedSection()) {
        // Painted last and on its own background, since it has to cover the tiles and the heading
        // drawn beneath it.
        const QRect shown = pinnedHeadingRect();
        painter.fillRect(shown, colors.surface);
        paintHeading(painter, *pinned, shown);
        painter.fillRect(QRect(shown.left(), shown.bottom(), shown.width(), 1), colors.outlineVariant);
        if (current == m_model.headingRow(*pinned))
            paintFocusRing(painter, QRectF(shown).adjusted(1, 1, -1, -1), 6);
    }
}

void PictureGridView::forTilesBetween(int from, int to, const std::function<void(int, int, const QRect &)> &visit) const
{
    // Both bounds are content heights and are included; an empty range visits nothing.
    if (to < from)
        return;
    for (int s = m_layout.sectionAt(from); s >= 0 && s < m_layout.sectionCount(); ++s) {
        if (m_layout.headingRect(s).top() > to)
            break;
        const auto &section = m_model.sections()[static_cast<std::size_t>(s)];
        // rowAt() gives -1 on a heading, which becomes the first row here.
        const int firstRow = std::max(0, m_layout.rowAt(s, from));
        // A height past the last row is limited to it. When the range ends on the heading, the
        // last row is -1 and the loop below does not run.
        const int lastRow = std::min(m_layout.rowsIn(s) - 1, m_layout.rowAt(s, to));
        for (int r = firstRow; r <= lastRow; ++r) {
            for (int c = 0; c < m_layout.columns(); ++c) {
                const int inSection = r * m_layout.columns() + c;
                // The last row may be only partly filled.
                if (inSection >= section.count)
                    break;
                const QRect rect = m_layout.tileRect(s, inSection);
                // A row's height takes in the gap beside its tiles, so a tile of the first or last
                // row may still lie wholly outside the range.
                if (rect.bottom() < from || rect.top() > to)
                    continue;
                visit(s, section.first + inSection, rect);
            }
        }
    }
}

} // namespace tarvane::app
