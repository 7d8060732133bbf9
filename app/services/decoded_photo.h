#pragma once

#include <QByteArray>

#include <stdexcept>

namespace tarvane::app {

// A photo ready to be written as JPG: upright 8-bit RGB pixels and the metadata that travels with them.
struct DecodedPhoto {
    int width = 0;
    int height = 0;
    QByteArray rgb;  // rows of width * 3 bytes, top to bottom, no padding
    QByteArray exif; // the TIFF structure of the EXIF block (orientation 1), or empty
    QByteArray icc;  // the ICC profile the pixels are in
};

// A picture could not be turned into a JPG; the text says why, for the log.
class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace tarvane::app
