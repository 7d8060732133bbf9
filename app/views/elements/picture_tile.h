#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace tarvane::app {

// A file's picture as the screens show it: the device's preview cropped to fill the square, or, for a file
// without one (none yet, or none at all), a plain tile that names the file's type.
//
// The type a plain tile shows: the name's extension in capitals ("HEIC", "MOV"), or "FILE" without one.
[[nodiscard]] QString fileTypeOf(const QString &name);

// Paints into rect (rounded by radius) with the current theme's colours.
void paintPictureTile(QPainter &painter, const QRectF &rect, const QImage &picture, const QString &fileType, qreal radius);

} // namespace tarvane::app
