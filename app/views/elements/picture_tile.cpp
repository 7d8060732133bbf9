/*
 * Draws one picture as a rounded, cropped tile, or a plain tile with the file's type when the
 * image is null. The drawing is a free function that works on the caller's painter, and the
 * widget's paint event only hands it the stored image and type. setPicture replaces those two and
 * schedules the repaint.
 */
#include "app/views/elements/picture_tile.h"

#include "app/views/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvane::app {

QString fileTypeOf(const QString &name)
{
    // The last dot decides: "a.tar.gz" gives "GZ", while "notes." gives "FILE" because nothing
    // follows the dot.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 >= name.size())
        return QStringLiteral("FILE");
    // A long "extension" is more likely part of a name; a tile has room for a few letters only.
    return name.mid(dot + 1).left(5).toUpper();
}

void paintPictureTile(QPainter &painter, const QRectF &rect, const QImage &picture, const QString &fileType, qreal radius)
{
    const ThemeColors &colors = AppTheme::current().colors;
    // The clip, font and pen set below would otherwise stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.setClipPath(shape);
    if (!picture.isNull()) {
        // Cropped to fill: the middle of the picture, as wide or as tall as the tile allows.
        const QSizeF size = picture.size();
        // The larger ratio covers the tile both ways: 400 x 300 in 72 x 72 gives max(0.18, 0.24) =
        // 0.24, so a 300 x 300 part is shown, starting at x = 50.
        const qreal scale = std::max(rect.width() / size.width(), rect.height() / size.height());
        const QSizeF shown(rect.width() / scale, rect.height() / scale);
        const QRectF source(QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, picture, source);
    } else {
        painter.fillRect(rect, colors.surfaceVariant);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(9, static_cast<int>(rect.height() / 6)));
        painter.setFont(font);
        painter.setPen(colors.onSurfaceVariant);
        painter.drawText(rect, Qt::AlignCenter, fileType);
    }
    painter.restore();
}

PictureTile::PictureTile(int side, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
}

void PictureTile::setPicture(const QImage &picture, const QString &fileType)
{
    // The cache key tells whether both share the same image data, without comparing pixels; an
    // equal picture loaded separately still repaints.
    if (picture.cacheKey() == m_picture.cacheKey() && fileType == m_fileType)
        return;
    m_picture = picture;
    m_fileType = fileType;
    update();
}

void PictureTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPictureTile(painter, QRectF(rect()), m_picture, m_fileType, 8);
}

} // namespace tarvane::app
