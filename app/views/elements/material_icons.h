#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tarvane::app {

// Glyphs of the Material Icons font, by codepoint (the font's ligature names are not used).
enum class Glyph : char16_t {
    tabletMac = 0xE331,
    checkCircle = 0xE86C,
    infoOutline = 0xE88F,
    refresh = 0xE5D5,
    folder = 0xE2C7,
    folderOpen = 0xE2C8,
    tune = 0xE429,
    driveFileMove = 0xE675,
    copyAll = 0xE2EC,
    warningAmber = 0xF083,
    sync = 0xE627,
    stop = 0xE047,
    check = 0xE5CA,
    skipNext = 0xE044,
    driveFileRenameOutline = 0xE9A2,
    errorOutline = 0xE001,
    deleteOutline = 0xE92E,
    taskAlt = 0xE2E6,
    arrowDropDown = 0xE5C5,
    description = 0xE873,
    eject = 0xE8FB,
    add = 0xE145,
    close = 0xE5CD,
    photoLibrary = 0xE413,
    motionPhotosOn = 0xE9C1,
    edit = 0xE3C9,
    playCircleFilled = 0xE038,
    radioButtonUnchecked = 0xE836,
    chevronLeft = 0xE5CB,
    chevronRight = 0xE5CC,
};

class MaterialIcons
{
public:
    // Registers the icon font: first from assetFolder (the shipped data/assets), else from the system's
    // copy of the font. Returns false when neither could be loaded; glyphs then show as empty boxes.
    static bool load(const QString &assetFolder);

    [[nodiscard]] static bool isLoaded();

    // The glyph as a one-character text, to be drawn with font(). A private-use character: never a name for
    // a screen reader (see words()).
    [[nodiscard]] static QString text(Glyph glyph);
    // What the glyph stands for, in a word or two a screen reader can say: "Warning", "Complete", "Folder".
    [[nodiscard]] static QString words(Glyph glyph);
    [[nodiscard]] static QFont font(int pixelSize);

    // The glyph drawn at pixelSize for the screen's pixel ratio.
    [[nodiscard]] static QPixmap pixmap(Glyph glyph, const QColor &color, int pixelSize);

    // The glyph drawn into an icon for buttons: colour when enabled, disabledColor when disabled.
    // trailingGap leaves room between the glyph and a button's text (the icon is that much wider).
    [[nodiscard]] static QIcon icon(Glyph glyph, const QColor &color, const QColor &disabledColor, int pixelSize = 18,
                                    int trailingGap = 0);

    static constexpr const char *kFontFileName = "MaterialIcons-Regular.ttf";
};

} // namespace tarvane::app
