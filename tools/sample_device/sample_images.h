#pragma once

#include <QByteArray>
#include <QString>

// Real pictures for the sample device, drawn so that every viewer opens them.
namespace tarvane::sample {

// A landscape photo as JPEG, sized to suit a file of about targetSize bytes.
[[nodiscard]] QByteArray drawPhotoJpeg(quint64 seed, const QString &caption, qint64 targetSize);

// A phone screenshot as PNG, sized likewise.
[[nodiscard]] QByteArray drawScreenshotPng(quint64 seed, const QString &caption, qint64 targetSize);

} // namespace tarvane::sample
