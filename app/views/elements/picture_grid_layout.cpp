/*
 * Turns tile counts and a width into rectangles, and points back into tiles, from one stored top
 * per section. arrange() has to run before sections are asked for, since the lookups by section
 * index m_tops and m_sizes without a range check.
 */
#include "app/views/elements/picture_grid_layout.h"

#include <algorithm>

namespace tarvane::app {

void PictureGridLayout::arrange(const std::vector<int> &sectionSizes, int width)
{
    m_sizes = sectionSizes;
    m_width = std::max(width, 1);
    // Columns share one gap fewer than their number, so adding a gap to the width makes a plain
    // division count them: width 1000 gives 1004 / 100 = 10 columns, and tiles of (1000 - 36) / 10
    // = 96.
    m_columns = std::max(1, (m_width + kGap) / (kMinTile + kGap));
    m_tile = std::max(1, (m_width - (m_columns - 1) * kGap) / m_columns);
    m_tops.resize(m_sizes.size());
    int top = 0;
    for (std::size_t s = 0; s < m_sizes.size(); ++s) {
        m_tops[s] = top;
        top += kHeadingHeight + rowsIn(static_cast<int>(s)) * (m_tile + kGap) + kSectionGap;
    }
    m_height = top;
}

int PictureGridLayout::rowsIn(int section) const
{
    return (m_sizes[static_cast<std::size_t>(section)] + m_columns - 1) / m_columns;
}

QRect PictureGridLayout::headingRect(int section) const
{
    return {0, m_tops[static_cast<std::size_t>(section)], m_width, kHeadingHeight};
}

QRect PictureGridLayout::tileRect(int section, int indexInSection) const
{
    const int row = indexInSection / m_columns;
    const int column = indexInSection % m_columns;
    return {column * (m_tile + kGap), m_tops[static_cast<std::size_t>(section)] + kHeadingHeight + row * (m_tile + kGap),
            m_tile, m_tile};
}

int PictureGridLayout::sectionAt(int y) const
{
    if (m_tops.empty())
        return -1;
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::max(0, static_cast<int>(after - m_tops.begin()) - 1);
}

int PictureGridLayout::rowAt(int section, int y) const
{
    const int inside = y - m_tops[static_cast<std::size_t>(section)] - kHeadingHeight;
    return inside < 0 ? -1 : inside / (m_tile + kGap);
}

PictureGridLayout::Hit PictureGridLayout::at(QPoint point) const
{
    if (point.y() < 0 || point.y() >= m_height || point.x() < 0 || point.x() >= m_width)
        return {};
    const int section = sectionAt(point.y());
    const int row = rowAt(section, point.y());
    if (row < 0)
        return {section, -1};
    const int column = point.x() / (m_tile + kGap);
    const int index = row * m_columns + column;
    // Pixels left over by the tile division can lie past the last column: at width 1095 the step
    // is 109, so x 1092 gives column 10 of 0 to 9. The rectangle test then rejects the gaps.
    if (column >= m_columns || index >= m_sizes[static_cast<std::size_t>(section)] || !tileRect(section, index).contains(point))
        return {};
    return {section, index};
}

} // namespace tarvane::app
