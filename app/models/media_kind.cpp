/*
 * Maps a file name to its kind by looking up the lower-cased extension in a fixed table.
 */
#include "app/models/media_kind.h"

#include <QString>

namespace tarvane::app {

using namespace Qt::StringLiterals;

MediaKind MediaKind::fromFileName(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Without this check mid(0) would return the whole name, and a file called just "jpg" would
    // count as a photo.
    if (dot < 0)
        return other;
    const QString extension = name.mid(dot + 1).toString().toLower();

    struct Row {
        QStringView extension;
        Value kind;
    };
    // The device's scan counts with the same list, so counts and kinds agree.
    static constexpr Row kTable[] = {
        {u"heic", photo}, {u"heif", photo}, {u"jpg", photo},   {u"jpeg", photo},     {u"dng", photo},
        {u"gif", photo},  {u"tif", photo},  {u"tiff", photo},  {u"png", screenshot}, {u"mov", video},
        {u"mp4", video},  {u"m4v", video},  {u"aae", sidecar},
    };
    // The extension is already lower-cased, so a table row with capitals would never match.
    for (const Row &row : kTable) {
        if (extension == row.extension)
            return row.kind;
    }
    return other;
}

} // namespace tarvane::app
