#include "app/services/local_picture.h"

#include "app/services/heic_decoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

bool isHeicName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"heic"_s || suffix == u"heif"_s;
}

QImage heicPicture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    try {
        const DecodedPhoto photo = decodeHeic(bytes);
        // The pixels stay in their buffer only while they are scaled: the copy kept is the small one.
        const QImage full(reinterpret_cast<const uchar *>(photo.rgb.constData()), photo.width, photo.height,
                          photo.width * 3, QImage::Format_RGB888);
        return full.copy();
    } catch (const std::exception &) {
        return {};
    }
}

QImage otherPicture(const QString &path, int maxSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A JPEG is decoded at a fraction of its size straight away when asked for a smaller one.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

bool hasLocalPicture(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return isHeicName(path) || suffix == u"jpg"_s || suffix == u"jpeg"_s || suffix == u"png"_s;
}

QImage localPicture(const QString &path, int maxSide)
{
    if (!hasLocalPicture(path))
        return {};
    QImage image = isHeicName(path) ? heicPicture(path) : otherPicture(path, maxSide);
    if (image.isNull())
        return image;
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace tarvane::app
