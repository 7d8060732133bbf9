/*
 * Draws icons as characters of an icon font. load registers the font file once per process and
 * remembers that in g_loaded. A Glyph's numeric value is its character in the font; pixmap and
 * icon both have drawGlyph paint that character in a given colour. load should succeed before
 * anything is drawn, since font() asks for the family by name only.
 */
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

// Must equal the family name stored in the font file, or font() will not find the registered font.
const QString kFamily = u"Material Icons"_s;
const QString kSystemFontFolder = u"/usr/share/fonts/truetype/material-design-icons-iconfont"_s;

bool g_loaded = false;

// The pixmap is a square for the glyph plus an empty strip of trailingGap on its right. Size 24
// with a gap of 8 at a ratio of 2 makes 64 by 48 device pixels.
QPixmap drawGlyph(Glyph glyph, const QColor &color, int pixelSize, int trailingGap, qreal ratio)
{
    QPixmap pixmap(QSize(pixelSize + trailingGap, pixelSize) * ratio);
    // Set before the painter starts, so that the drawing below is in logical units, 32 by 24 in
    // that example.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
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
    // The given folder comes first, the system's is the fallback.
    for (const QString &folder : {assetFolder, kSystemFontFolder}) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(fileName);
        // addApplicationFont returns -1 for a file it cannot use, and the next folder is tried. If
        // none works, g_loaded stays false and a later call tries again.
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
    // One UTF-16 unit, so a glyph's value must not exceed 0xFFFF.
    return QString(QChar(static_cast<char16_t>(glyph)));
}

QString MaterialIcons::words(Glyph glyph)
{
    // Without a default case the compiler can warn when a new Glyph has no words; the return at
    // the end catches values outside the enum.
    switch (glyph) {
    case Glyph::tabletMac: return u"iPhone or iPad"_s;
    case Glyph::checkCircle: return u"Ready"_s;
    case Glyph::infoOutline: return u"Information"_s;
    case Glyph::refresh: return u"Refresh"_s;
    case Glyph::chevronLeft: return u"Previous"_s;
    case Glyph::chevronRight: return u"Next"_s;
    case Glyph::folder: return u"Folder"_s;
    case Glyph::folderOpen: return u"Open folder"_s;
    case Glyph::tune: return u"Options"_s;
    case Glyph::driveFileMove: return u"Move"_s;
    case Glyph::copyAll: return u"Copy"_s;
    case Glyph::warningAmber: return u"Warning"_s;
    case Glyph::sync: return u"In progress"_s;
    case Glyph::stop: return u"Stop"_s;
    case Glyph::check: return u"Copied"_s;
    case Glyph::skipNext: return u"Skipped"_s;
    case Glyph::driveFileRenameOutline: return u"Renamed"_s;
    case Glyph::errorOutline: return u"Error"_s;
    case Glyph::deleteOutline: return u"Deleted"_s;
    case Glyph::taskAlt: return u"Complete"_s;
    case Glyph::arrowDropDown: return u"Open list"_s;
    case Glyph::description: return u"Log file"_s;
    case Glyph::eject: return u"Release"_s;
    case Glyph::add: return u"Add"_s;
    case Glyph::close: return u"Remove"_s;
    case Glyph::photoLibrary: return u"Photos"_s;
    case Glyph::motionPhotosOn: return u"Live photo"_s;
    case Glyph::edit: return u"Edited"_s;
    case Glyph::playCircleFilled: return u"Video"_s;
    case Glyph::radioButtonUnchecked: return u"Not chosen"_s;
    }
    return u"Icon"_s;
}

QFont MaterialIcons::font(int pixelSize)
{
    QFont font(kFamily);
    font.setPixelSize(pixelSize);
    // No other font may stand in for a missing character, as it would show an unrelated sign.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QPixmap MaterialIcons::pixmap(Glyph glyph, const QColor &color, int pixelSize)
{
    // Before the application object exists there is no screen ratio to ask for, so 1 is used.
    return drawGlyph(glyph, color, pixelSize, 0, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}

QIcon MaterialIcons::icon(Glyph glyph, const QColor &color, const QColor &disabledColor, int pixelSize, int trailingGap)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QIcon icon;
    icon.addPixmap(drawGlyph(glyph, color, pixelSize, trailingGap, ratio), QIcon::Normal);
    // Given explicitly, or Qt would derive the disabled look from the normal pixmap. Both have the
    // same size and gap, so a button's content does not shift when it is disabled.
    icon.addPixmap(drawGlyph(glyph, disabledColor, pixelSize, trailingGap, ratio), QIcon::Disabled);
    return icon;
}

} // namespace tarvane::app
