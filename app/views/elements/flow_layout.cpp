/*
 * Breaks items into lines and sets their widths, with arrange doing the work for both measuring
 * and placing. heightForWidth runs it without moving anything and setGeometry runs it for real, so
 * the promised height and the placed lines follow the same rules. Items are gathered by the least
 * width each accepts, and a full line is then laid out as a whole. Empty items, such as hidden
 * widgets, take neither room nor spacing.
 */
#include "app/views/elements/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <limits>
#include <vector>

namespace tarvane::app {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, and takeAt returns null once the list is empty, which ends the
    // loop. Deleting a widget's item leaves the widget itself alone.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by index until it gets null, so an index out of range has to be answered,
    // not asserted.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize FlowLayout::sizeHint() const
{
    // One line holding everything.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? m_horizontalSpacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // The widest single item: anything narrower wraps.
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int FlowLayout::arrange(const QRect &rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Placed {
        QLayoutItem *item;
        QSize hint;
        int least; // the narrowest it may be made
    };
    int y = area.y();
    std::vector<Placed> line;
    const auto lay = [&] {
        // Starting one spacing below zero makes n items count n - 1 gaps. The line is never empty
        // here, as both callers check.
        int hints = -m_horizontalSpacing;
        int height = 0;
        for (const Placed &placed : line) {
            hints += placed.hint.width() + m_horizontalSpacing;
            height = std::max(height, placed.hint.height());
        }
        // What the line lacks is taken from its widest items first: each is made no wider than a level, and never
        // narrower than its least, the level as high as the width allows. Short ones keep their whole text longest.
        const auto widthAt = [](const Placed &placed, int level) { return std::max(placed.least, std::min(placed.hint.width(), level)); };
        int level = std::numeric_limits<int>::max();
        if (hints > area.width()) {
            const auto lineWidth = [&](int at) {
                int total = -m_horizontalSpacing;
                for (const Placed &placed : line)
                    total += widthAt(placed, at) + m_horizontalSpacing;
                return total;
            };
            // Finds the highest level that fits by bisection, as the line only widens with the
            // level. Hints of 100, 60 and 40 with leasts of 30, spacing 10 and 180 to fill give
            // level 60: 60 + 60 + 40 + 20 = 180. If not even level 0 fits, each item gets its
            // least and the line overruns.
            int low = 0;
            int high = 0;
            for (const Placed &placed : line)
                high = std::max(high, placed.hint.width());
            while (low < high) {
                // Rounded up so that low = middle always moves on; with low 4 and high 5, rounding
                // down would try 4 forever.
                const int middle = (low + high + 1) / 2;
                if (lineWidth(middle) <= area.width())
                    low = middle;
                else
                    high = middle - 1;
            }
            level = low;
        }
        int x = area.x();
        for (const Placed &placed : line) {
            const int width = widthAt(placed, level);
            if (place)
                placed.item->setGeometry(QRect(QPoint(x, y), QSize(width, placed.hint.height())));
            x += width + m_horizontalSpacing;
        }
        line.clear();
        return height;
    };
    int lineLeast = 0;
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Without shrinking, the least is the hint, so no item is narrowed. The min keeps the
        // least from exceeding the hint when an item's minimum is larger.
        const int least = m_shrinks ? std::min(hint.width(), item->minimumSize().width()) : hint.width();
        // The first item of a line is accepted whatever its width, so one that is too wide gets a
        // line of its own and no empty line is laid.
        if (!line.empty() && lineLeast + m_horizontalSpacing + least > area.width()) {
            lineHeight = lay();
            y += lineHeight + m_verticalSpacing;
            lineLeast = 0;
        }
        lineLeast += (line.empty() ? 0 : m_horizontalSpacing) + least;
        line.push_back({item, hint, least});
    }
    // The loop lays a line only when the next item overflows it, so the last one is still waiting
    // here. With no items the result is just the top and bottom margins.
    lineHeight = line.empty() ? 0 : lay();
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace tarvane::app
