#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace tarvane::app {

// What one tile of the picture grid shows of its group.
struct GridTileLook {
    QImage picture{};   // the primary's preview; null for the plain tile
    QString fileType{}; // the plain tile's words
    bool live = false;
    bool edited = false;
    bool video = false;
    bool chosen = false;
    bool there = false; // already at the destination: dimmed and marked
};

// Where a tile's choice circle is, for a tile at rect.
[[nodiscard]] QRectF gridTileCheckRect(const QRectF &rect);

// Paints a tile: the picture, the badges of the group's kind, the choice circle, and the "Already imported" mark.
void paintGridTile(QPainter &painter, const QRectF &rect, const GridTileLook &look);

// A heading's choice box: filled when all of its groups are chosen, a dash when some are, empty when none.
void paintChoiceCircle(QPainter &painter, const QRectF &rect, int chosen, int count, bool onPicture);

} // namespace tarvane::app
