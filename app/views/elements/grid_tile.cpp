/*
 * Paints the tiles and choice circles of a picture grid straight onto a painter, keeping no state
 * between calls. paintGridTile works from back to front: the picture, the veil and band of a group
 * already there, the badges, the frame of a chosen tile and the choice circle last, so the marks
 * stay undimmed. The circle's place comes from gridTileCheckRect, so a caller that asks it gets
 * the very spot that is painted.
 */
#include "app/views/elements/grid_tile.h"

#include "app/views/app_theme.h"
#include "app/views/elements/material_icons.h"
#include "app/views/elements/picture_tile.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kRadius = 6;

void drawGlyph(QPainter &painter, const QRectF &rect, Glyph glyph, const QColor &color)
{
    painter.setFont(MaterialIcons::font(static_cast<int>(rect.height())));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, MaterialIcons::text(glyph));
}

// A white glyph on a dark disc, readable on any picture and on the plain tile alike.
void drawBadge(QPainter &painter, const QRectF &rect, Glyph glyph)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawEllipse(rect);
    drawGlyph(painter, rect.adjusted(2, 2, -2, -2), glyph, Qt::white);
}

} // namespace

QRectF gridTileCheckRect(const QRectF &rect)
{
    // A fifth of the width within limits: 120 gives 24, 80 is raised from 16 to 18, and 160 is
    // held at 26 instead of 32.
    const qreal side = std::clamp(rect.width() / 5, 18.0, 26.0);
    return {rect.left() + 5, rect.top() + 5, side, side};
}

void paintChoiceCircle(QPainter &painter, const QRectF &rect, int chosen, int count, bool onPicture)
{
    const ThemeColors &colors = AppTheme::current().colors;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = rect.adjusted(1, 1, -1, -1);
    // The check on count keeps an empty heading, 0 of 0, from showing as fully chosen.
    if (count > 0 && chosen == count) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // White under the glyph fills the tick cut out of it, so the picture does not show
        // through.
        painter.drawEllipse(disc.adjusted(2, 2, -2, -2));
        drawGlyph(painter, rect, Glyph::checkCircle, colors.primary);
    } else {
        // Empty: a ring, white over a picture (with a shade so it reads on light ones), the outline colour elsewhere.
        painter.setBrush(onPicture ? QColor(0, 0, 0, 60) : QColor(Qt::transparent));
        painter.setPen(QPen(onPicture ? QColor(Qt::white) : colors.onSurfaceVariant, 2));
        painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
        if (chosen > 0) {
            painter.setPen(QPen(colors.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
            const QPointF middle = disc.center();
            // A quarter to each side makes the dash half as long as the disc is wide.
            const qreal half = disc.width() / 4;
            painter.drawLine(QPointF(middle.x() - half, middle.y()), QPointF(middle.x() + half, middle.y()));
        }
    }
    painter.restore();
}

void paintGridTile(QPainter &painter, const QRectF &rect, const GridTileLook &look)
{
    const ThemeColors &colors = AppTheme::current().colors;
    paintPictureTile(painter, rect, look.picture, look.fileType, kRadius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.there) {
        // Dimmed towards the card, with the words along the bottom.
        painter.setPen(Qt::NoPen);
        QColor veil = colors.surface;
        // 150 of 255 covers about three fifths, so the picture stays recognisable beneath.
        veil.setAlpha(150);
        painter.setBrush(veil);
        painter.drawRoundedRect(rect, kRadius, kRadius);
        QFont font = AppTheme::current().font(TextStyle::bodySmall);
        // The words fit a tile of the least width whole.
        font.setPixelSize(std::clamp(static_cast<int>(rect.width() / 10), 9, 12));
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QRectF band(rect.left(), rect.bottom() - metrics.height() - 6, rect.width(), metrics.height() + 6);
        QColor bandColor = colors.onSurface;
        bandColor.setAlpha(190);
        QPainterPath clip;
        clip.addRoundedRect(rect, kRadius, kRadius);
        // fillRect has square corners, so clipping to the tile's rounded outline keeps the band
        // inside it.
        painter.setClipPath(clip);
        painter.fillRect(band, bandColor);
        painter.setClipping(false);
        painter.setPen(colors.surface);
        painter.drawText(band, Qt::AlignCenter,
                         metrics.elidedText(u"Already imported"_s, Qt::ElideRight, static_cast<int>(band.width()) - 6));
    }

    // The group's kind, top right, right to left.
    const qreal badge = std::clamp(rect.width() / 6, 16.0, 22.0);
    QRectF spot(rect.right() - 5 - badge, rect.top() + 5, badge, badge);
    const auto place = [&](bool shown, Glyph glyph) {
        // A badge not shown leaves spot where it is, so the others close up. At a tile width of
        // 120 a badge is 20 wide and each one shown moves spot 23 to the left.
        if (!shown)
            return;
        drawBadge(painter, spot, glyph);
        spot.translate(-badge - 3, 0);
    };
    place(look.video, Glyph::playCircleFilled);
    place(look.live, Glyph::motionPhotosOn);
    place(look.edited, Glyph::edit);

    if (look.chosen) {
        painter.setPen(QPen(colors.primary, 3));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 3 pixel pen, so the frame lies wholly inside the tile.
        painter.drawRoundedRect(rect.adjusted(1.5, 1.5, -1.5, -1.5), kRadius, kRadius);
    }
    painter.restore();
    // A tile counts as a group of one, so it gets the filled circle or the ring, never the dash.
    paintChoiceCircle(painter, gridTileCheckRect(rect), look.chosen ? 1 : 0, 1, true);
}

} // namespace tarvane::app
