#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

// EXIF data as a phone's camera writes it, for the HEIC and JPEG pictures of sample devices and fixtures.
namespace tarvane::sample {

struct GpsPosition {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
};

struct ExifFields {
    int orientation = 1;                   // EXIF orientation (1..8)
    std::optional<QDateTime> taken{};      // written as its own wall-clock fields; with an offset from UTC
                                           // (Qt::OffsetFromUTC) that offset goes beside them, as phones write it
    std::optional<GpsPosition> position{}; // GPS latitude and longitude
};

// An EXIF block ("Exif\0\0" and the TIFF structure) with the camera, the orientation and what else is given.
[[nodiscard]] QByteArray exifBlock(const ExifFields &fields);

// The JPEG with the block as an APP1 segment right after its start marker, where cameras put it.
[[nodiscard]] QByteArray jpegWithExif(const QByteArray &jpeg, const QByteArray &exif);

} // namespace tarvane::sample
