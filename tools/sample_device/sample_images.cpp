/*
 * Draws made-up photos and phone screenshots, so that sample files open as real pictures. A seed
 * fixes the colours, shapes and clock time through one SplitMix64 per picture, and the values
 * depend on the order of the draws: an added or moved call changes everything drawn after it. The
 * wanted file size sets only the dimensions. drawPhoto returns the bare image for callers that
 * encode it themselves, while the JPEG and PNG functions return encoded bytes. Captions need a
 * running QGuiApplication.
 */
#include "tools/sample_device/sample_images.h"

#include "tools/sample_device/sample_random.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tarvane::sample {

namespace {

// The picture is drawn no larger than a file of targetSize needs; the writer pads the rest,
// so a multi-GB fixture does not spend minutes encoding camera-sized images.
int longSideFor(qint64 targetSize, int largest)
{
    // The side grows with the root of the size: 1,000,000 bytes give 1000 * 1.2 = 1200 pixels.
    // Files under 6400 bytes stay at the minimum of 96, and beyond roughly 1.8 MB a photo stays at
    // its limit of 1600.
    return std::clamp(int(std::sqrt(double(targetSize)) * 1.2), 96, largest);
}

QColor randomHue(SplitMix64 &random, int saturation, int value)
{
    return QColor::fromHsv(int(random.between(0, 359)), saturation, value);
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QFont captionFont(int pixelSize)
{
    QFont font(u"DejaVu Sans"_s);
    // Small pictures would ask for tiny or zero sizes, and Qt requires a pixel size above zero.
    font.setPixelSize(std::max(pixelSize, 6));
    return font;
}

} // namespace

QImage drawPhoto(quint64 seed, const QString &caption, qint64 targetSize)
{
    SplitMix64 random(seed);
    const int width = longSideFor(targetSize, 1600);
    // Photos are 4:3, so a width of 1200 gives a height of 900.
    const int height = width * 3 / 4;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, randomHue(random, 120, 250));
    sky.setColorAt(1, randomHue(random, 60, 255));
    painter.fillRect(image.rect(), sky);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 150));
    const double sun = height * (0.08 + 0.08 * random.real());
    painter.drawEllipse(QPointF(width * random.real(), height * (0.15 + 0.2 * random.real())), sun, sun);

    // Hills from back to front, each darker than the one behind it.
    const int hills = int(random.between(2, 4));
    for (int hill = 0; hill < hills; ++hill) {
        QPainterPath path(QPointF(0, height));
        const int steps = 8;
        for (int step = 0; step <= steps; ++step) {
            // Each hill starts 12% of the height lower than the one behind it, from 45% for hill 0
            // to 81% for hill 3, and its outline moves up or down by at most 7.5%. Painted later,
            // it covers the foot of the previous hill.
            const double base = height * (0.45 + 0.12 * hill);
            path.lineTo(width * step / double(steps), base + height * 0.15 * (random.real() - 0.5));
        }
        path.lineTo(width, height);
        path.closeSubpath();
        // The brightness falls by 40 per hill: 200, 160, 120, 80.
        painter.setBrush(randomHue(random, 140, 200 - 40 * hill));
        painter.drawPath(path);
    }

    painter.setPen(Qt::white);
    painter.setFont(captionFont(height / 16));
    painter.drawText(image.rect().adjusted(width / 40, 0, 0, -height / 40), Qt::AlignLeft | Qt::AlignBottom, caption);
    // Painting has to be finished before the image is handed on.
    painter.end();
    return image;
}

QByteArray drawPhotoJpeg(quint64 seed, const QString &caption, qint64 targetSize)
{
    return encode(drawPhoto(seed, caption, targetSize), "JPG", 85);
}

QByteArray drawScreenshotPng(quint64 seed, const QString &caption, qint64 targetSize)
{
    SplitMix64 random(seed);
    const int height = longSideFor(targetSize, 1400);
    // Multiplying before dividing keeps the integer result exact to the pixel: a height of 1400
    // gives a width of 645.
    const int width = height * 1179 / 2556; // a phone held upright
    QImage image(width, height, QImage::Format_RGB32);
    const bool dark = random.chance(0.3);
    image.fill(dark ? QColor(28, 28, 30) : QColor(242, 242, 247));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The whole layout is measured in this unit, a fortieth of the height, so a small screenshot
    // looks like a large one scaled down.
    const int unit = std::max(height / 40, 2);
    painter.setPen(dark ? Qt::white : Qt::black);
    painter.setFont(captionFont(unit));
    painter.drawText(QRect(unit, unit / 2, width - 2 * unit, unit * 2), Qt::AlignLeft | Qt::AlignVCenter,
                     u"%1:%2"_s.arg(random.between(7, 22)).arg(random.between(0, 59), 2, 10, QLatin1Char('0')));

    const QColor accent = randomHue(random, 180, 220);
    painter.fillRect(QRect(0, unit * 3, width, unit * 3), accent);
    painter.setPen(Qt::white);
    painter.setFont(captionFont(unit * 3 / 2));
    painter.drawText(QRect(unit, unit * 3, width - 2 * unit, unit * 3), Qt::AlignLeft | Qt::AlignVCenter, caption);

    // List rows: an avatar and two lines of "text".
    painter.setPen(Qt::NoPen);
    const QColor line = dark ? QColor(90, 90, 96) : QColor(200, 200, 206);
    // Rows begin below the title bar, which ends at 6 units, and repeat every 4. A row is drawn
    // only if its 3 units fit above the lower edge: at a height of 1400 the unit is 35, the tops
    // run 245, 385 and so on to 1225, and that makes 8 rows.
    for (int top = unit * 7; top + unit * 3 < height; top += unit * 4) {
        painter.setBrush(randomHue(random, 120, 230));
        painter.drawEllipse(QRect(unit, top, unit * 3, unit * 3));
        painter.setBrush(line);
        const int textLeft = unit * 5;
        // The text bars keep one unit free on the right. The upper bar fills 40 to 100% of this
        // width and the lower one 30 to 80%.
        const int room = width - textLeft - unit;
        painter.drawRoundedRect(QRect(textLeft, top + unit / 2, int(room * (0.4 + 0.6 * random.real())), unit * 2 / 3),
                                unit / 3.0, unit / 3.0);
        painter.drawRoundedRect(QRect(textLeft, top + unit * 2, int(room * (0.3 + 0.5 * random.real())), unit / 2),
                                unit / 4.0, unit / 4.0);
    }
    painter.end();
    // -1 selects Qt's default compression. PNG is lossless, so this affects only the size and not
    // the picture.
    return encode(image, "PNG", -1);
}

} // namespace tarvane::sample
