#pragma once

// Real pictures for the preview tests: JPEG and PNG files as Qt writes them, and JPEGs carrying an EXIF block
// (with a thumbnail, an orientation) as cameras write them.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <libexif/exif-data.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace tarvane::devices::test {

// Left half red, right half blue: where the halves end up shows whether a preview is upright and its colours right.
inline QImage twoColourPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return picture;
}

inline std::string encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    return bytes.toStdString();
}

inline std::string jpegOf(const QImage &picture) { return encoded(picture, "jpeg"); }
inline std::string pngOf(const QImage &picture) { return encoded(picture, "png"); }

struct ExifContent {
    std::optional<std::string> thumbnail{}; // a JPEG, kept in the block's second directory
    std::optional<int> orientation{};     // 1..8
};

// The JPEG with an EXIF block (APP1) right after its start marker.
inline std::string withExif(const std::string &jpeg, const ExifContent &content)
{
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(exif_data_new(), &exif_data_unref);
    exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);
    if (content.orientation) {
        ExifEntry *entry = exif_entry_new();
        entry->data = static_cast<unsigned char *>(std::calloc(2, 1));
        entry->size = 2;
        entry->tag = EXIF_TAG_ORIENTATION;
        entry->format = EXIF_FORMAT_SHORT;
        entry->components = 1;
        exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, ExifShort(*content.orientation));
        exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
        exif_entry_unref(entry);
    }
    if (content.thumbnail) {
        // libexif frees the thumbnail with the block.
        data->data = static_cast<unsigned char *>(std::malloc(content.thumbnail->size()));
        std::memcpy(data->data, content.thumbnail->data(), content.thumbnail->size());
        data->size = static_cast<unsigned int>(content.thumbnail->size());
    }
    unsigned char *block = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &block, &size);
    const std::string exif(reinterpret_cast<const char *>(block), size);
    std::free(block);
    const std::size_t length = exif.size() + 2; // the segment's length counts its own two bytes
    std::string app1 = "\xFF\xE1";
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xFF);
    return jpeg.substr(0, 2) + app1 + exif + jpeg.substr(2);
}

// The colour at a point of a decoded picture, told apart only as red, blue or other.
inline char colourAt(const QImage &picture, int x, int y)
{
    const QColor colour = picture.pixelColor(x, y);
    if (colour.red() > 200 && colour.blue() < 60 && colour.green() < 60)
        return 'r';
    if (colour.blue() > 200 && colour.red() < 60 && colour.green() < 60)
        return 'b';
    return '?';
}

} // namespace tarvane::devices::test
