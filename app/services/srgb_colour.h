#pragma once

#include <QByteArray>

namespace tarvane::app {

// A colour space described by numbers (the "nclx" form of HEIF), not by an ICC profile.
struct ColourDescription {
    double redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY; // CIE xy chromaticities
    int transfer = 13; // the transfer characteristics code of ITU-T H.273 (13: the sRGB curve)
};

// True when pixels in this colour space can be called sRGB as they are (same primaries, white and curve).
[[nodiscard]] bool isSrgb(const ColourDescription &colour);

// Turns rows of 8-bit RGB (width * 3 bytes each, no padding) from the described colour space into sRGB in place.
// Colours outside sRGB are clipped.
void convertToSrgb(QByteArray &rgb, int width, int height, const ColourDescription &colour);

// The ICC profile of sRGB, to tag pixels that are sRGB.
[[nodiscard]] QByteArray srgbProfile();

} // namespace tarvane::app
