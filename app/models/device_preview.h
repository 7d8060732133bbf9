#pragma once

#include "engine/encodable_value.h"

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

    // The encoded picture, at most protocol::kMaxPreviewBytes.
    [[nodiscard]] const QByteArray &picture() const { return m_picture; }
    // "jpeg" or "png": the name QImage::fromData takes.
    [[nodiscard]] const QByteArray &format() const { return m_format; }
    // In pixels, as the host decoded the picture.
    [[nodiscard]] QSize size() const { return m_size; }

    // Reads the reply of getPreview: the preview for status "ok"; none for "none", "damaged" and "tooLarge" (the
    // device has no preview that can be shown). Throws DeviceAccessException with the host's text for "error", and
    // reply::MalformedReplyError for any reply that breaks the protocol: not a map, another status, or an "ok"
    // without its picture (bytes, not empty, at most kMaxPreviewBytes), a "format" that is not the one its bytes
    // start with, or a "width" or "height" that is not a positive integer up to kMaxPreviewSide.
    [[nodiscard]] static std::optional<DevicePreview> fromReply(const engine::EncodableValue &reply);

    friend bool operator==(const DevicePreview &, const DevicePreview &) = default;

private:
    QByteArray m_picture;
    QByteArray m_format;
    QSize m_size;
};

} // namespace tarvane::app
