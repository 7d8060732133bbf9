#include "app/views/elements/material_icons.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

const QString kFamily = u"Material Icons"_s;
const QString kSystemFontFolder = u"/usr/share/fonts/truetype/material-design-icons-iconfont"_s;

bool g_loaded = false;

QPixmap drawGlyph(Glyph glyph, const QColor &color, int pixelSize, int trailingGap, qreal ratio)
{
    QPixmap pixmap(QSize(pixelSize + trailingGap, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(MaterialIcons::font(pixelSize));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, MaterialIcons::text(glyph));
    return pixmap;
}

} // namespace

bool MaterialIcons::load(const QString &assetFolder)
{
    if (g_loaded)
        return true;
    const QString fileName = QString::fromLatin1(kFontFileName);
    for (const QString &folder : {assetFolder, kSystemFontFolder}) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(fileName);
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
            g_loaded = true;
            break;
        }
    }
    return g_loaded;
}

bool MaterialIcons::isLoaded()
{
    return g_loaded;
}

QString MaterialIcons::text(Glyph glyph)
{
    return QString(QChar(static_cast<char16_t>(glyph)));
}

QFont MaterialIcons::font(int pixelSize)
{
    QFont font(kFamily);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QIcon MaterialIcons::icon(Glyph glyph, const QColor &color, const QColor &disabledColor, int pixelSize, int trailingGap)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QIcon icon;
    icon.addPixmap(drawGlyph(glyph, color, pixelSize, trailingGap, ratio), QIcon::Normal);
    icon.addPixmap(drawGlyph(glyph, disabledColor, pixelSize, trailingGap, ratio), QIcon::Disabled);
    return icon;
}

} // namespace tarvane::app
