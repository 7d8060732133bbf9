#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Real pictures for the sample device, drawn so that every viewer opens them.
namespace tarvane::sample {

// A landscape photo, sized to suit a compressed file of about targetSize bytes.
[[nodiscard]] QImage drawPhoto(quint64 seed, const QString &caption, qint64 targetSize);

// The same photo as JPEG.
[[nodiscard]] QByteArray drawPhotoJpeg(quint64 seed, const QString &caption, qint64 targetSize);

// A phone screenshot as PNG, sized likewise.
[[nodiscard]] QByteArray drawScreenshotPng(quint64 seed, const QString &caption, qint64 targetSize);

} // namespace tarvane::sample
