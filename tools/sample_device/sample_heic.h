#pragma once

#include "tools/sample_device/sample_exif.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>

#include <optional>

// Real HEIC pictures for sample devices and test fixtures, encoded with libheif as a phone would store them.
namespace tarvane::sample {

struct HeicPicture {
    QImage pixels;                        // as stored: the viewer sees them after `orientation` is applied
    int orientation = 1;                  // EXIF orientation (1..8), stored as the image's rotation and mirroring
    std::optional<QDateTime> taken{};     // EXIF date taken, as exifBlock writes it (with its offset when it has one)
    std::optional<GpsPosition> position{}; // EXIF GPS latitude and longitude
    bool displayP3 = false;               // tag the pixels with a Display P3 ICC profile
    bool displayP3AsNumbers = false;      // describe them as Display P3 by numbers only (an "nclx" box, no profile)
    int quality = 90;                     // libheif's lossy quality, 0..100
};

// The whole file; throws std::runtime_error with libheif's message when encoding fails.
[[nodiscard]] QByteArray encodeHeic(const HeicPicture &picture);

// The ICC profile of Display P3 (the P3 primaries, D65 white, the sRGB tone curve), as phones tag their photos.
[[nodiscard]] QByteArray displayP3Profile();

} // namespace tarvane::sample
