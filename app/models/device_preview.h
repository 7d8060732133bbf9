#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

namespace tarvane::app {

// The small picture a device keeps of one of its objects, as it gave it: the encoded bytes and what they show.
class DevicePreview
{
public:
    DevicePreview(QByteArray picture, QByteArray format, QSize size)
        : m_picture(std::move(picture)), m_format(std::move(format)), m_size(size)
    {
    }

    // The encoded picture, as small as the bridge bounds previews.
    [[nodiscard]] const QByteArray &picture() const { return m_picture; }
    // "jpeg" or "png": the name QImage::fromData takes.
    [[nodiscard]] const QByteArray &format() const { return m_format; }
    // In pixels, as the host decoded the picture.
    [[nodiscard]] QSize size() const { return m_size; }

    friend bool operator==(const DevicePreview &, const DevicePreview &) = default;

private:
    QByteArray m_picture;
    QByteArray m_format;
    QSize m_size;
};

} // namespace tarvane::app
