#pragma once

#include <QRect>

#include <vector>

namespace tarvane::app {

// Where the picture grid's headings and tiles go, by arithmetic alone: a heading the full width, then its tiles in
// rows of square tiles as wide as the width allows. Nothing per tile is stored, so a layout of 50,000 tiles costs
// what its headings cost.
class PictureGridLayout
{
public:
    static constexpr int kMinTile = 96;       // tiles grow from this to fill the width
    static constexpr int kGap = 4;
    static constexpr int kHeadingHeight = 40;
    static constexpr int kSectionGap = 8;     // below a section's last row

    // The sections' tile counts, shown in this order, over a width.
    void arrange(const std::vector<int> &sectionSizes, int width);

    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] int tileSide() const { return m_tile; }
    [[nodiscard]] int height() const { return m_height; }
    [[nodiscard]] int sectionCount() const { return static_cast<int>(m_tops.size()); }

    // In content coordinates (0 at the top of the first heading).
    [[nodiscard]] QRect headingRect(int section) const;
    [[nodiscard]] QRect tileRect(int section, int indexInSection) const;

    // The section whose extent holds y (the last one below the content, the first above it).
    [[nodiscard]] int sectionAt(int y) const;
    // The row of tiles in a section that holds y, or -1 on the heading; may be past its last row.
    [[nodiscard]] int rowAt(int section, int y) const;
    [[nodiscard]] int rowsIn(int section) const;

    struct Hit {
        int section = -1;
        int tile = -1; // in the section; -1 for the heading
    };
    // What is at a point; section -1 for the gaps between tiles and below the last one.
    [[nodiscard]] Hit at(QPoint point) const;

private:
    std::vector<int> m_sizes;
    std::vector<int> m_tops;
    int m_width = 0;
    int m_columns = 1;
    int m_tile = kMinTile;
    int m_height = 0;
};

} // namespace tarvane::app
