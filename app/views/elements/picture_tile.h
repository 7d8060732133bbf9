#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace tarvane::app {

// A file's picture as the screens show it: the device's preview cropped to fill the square, or, for a file
// without one (none yet, or none at all), a plain tile that names the file's type.
//
// The type a plain tile shows: the name's extension in capitals ("HEIC", "MOV"), or "FILE" without one.
[[nodiscard]] QString fileTypeOf(const QString &name);

// Paints into rect (rounded by radius) with the current theme's colours.
void paintPictureTile(QPainter &painter, const QRectF &rect, const QImage &picture, const QString &fileType, qreal radius);

// A square widget that shows one picture tile; for a picture beside a changing text it keeps its size, so the
// text beside it does not move from file to file.
class PictureTile : public QWidget
{
    Q_OBJECT
public:
    explicit PictureTile(int side, QWidget *parent = nullptr);

    // Repaints only when the picture or the type differ from what is shown.
    void setPicture(const QImage &picture, const QString &fileType);

    [[nodiscard]] const QImage &picture() const { return m_picture; }
    [[nodiscard]] const QString &fileType() const { return m_fileType; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QString m_fileType;
};

} // namespace tarvane::app
