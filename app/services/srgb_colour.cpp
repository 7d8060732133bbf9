/*
 * Builds an lcms2 profile from a picture's chromaticities, white point and transfer code, and uses
 * it to bring 8-bit RGB pixels into sRGB in place. isSrgb tells whether pixels already match,
 * while convertToSrgb converts whatever it is given without asking. srgbProfile gives the bytes to
 * tag the result with. Nothing is kept between calls.
 */
#include "app/services/srgb_colour.h"

#include "app/services/decoded_photo.h"

#include <lcms2.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <memory>

namespace tarvane::app {

namespace {

// unique_ptr skips its deleter for null, so a profile that could not be created is never passed to
// cmsCloseProfile.
struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// sRGB: the curve (x + 0.055) / 1.055 to the power 2.4, linear below 0.04045.
constexpr double kSrgbCurve[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
// BT.709, BT.601 and BT.2020 cameras: the inverse of their 0.45 power law with a linear toe.
constexpr double kVideoCurve[] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};

bool isVideoCurve(int transfer)
{
    return transfer == 1 || transfer == 6 || transfer == 14 || transfer == 15;
}

bool isSrgbCurve(int transfer)
{
    // 2 is "unspecified": pictures that say nothing are shown as sRGB everywhere.
    return transfer == 13 || transfer == 2 || transfer == 0;
}

// The caller frees the curve. Codes not listed here, such as 16, get the sRGB curve too, yet
// isSrgb still answers false for them.
cmsToneCurve *toneCurve(int transfer)
{
    if (isVideoCurve(transfer))
        return cmsBuildParametricToneCurve(nullptr, 4, kVideoCurve);
    if (transfer == 8)
        return cmsBuildGamma(nullptr, 1.0);
    if (transfer == 4)
        return cmsBuildGamma(nullptr, 2.2);
    if (transfer == 5)
        return cmsBuildGamma(nullptr, 2.8);
    // The sRGB curve, and the closest 8-bit stand-in for the high-dynamic-range curves.
    return cmsBuildParametricToneCurve(nullptr, 4, kSrgbCurve);
}

Profile profileOf(const ColourDescription &colour)
{
    const cmsCIExyY white{colour.whiteX, colour.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{{colour.redX, colour.redY, 1.0}, {colour.greenX, colour.greenY, 1.0},
                                    {colour.blueX, colour.blueY, 1.0}};
    cmsToneCurve *curve = toneCurve(colour.transfer);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    // The profile holds its own copies of the curve, so the one shared by all three channels is
    // freed once, here.
    cmsFreeToneCurve(curve);
    return profile;
}

// Absorbs rounding in the description: a white x of 0.3140 passes for 0.3127 (0.0013 apart),
// 0.3457 does not.
bool near(double a, double b)
{
    return std::fabs(a - b) < 0.002;
}

} // namespace

bool isSrgb(const ColourDescription &colour)
{
    return near(colour.redX, 0.64) && near(colour.redY, 0.33) && near(colour.greenX, 0.30) && near(colour.greenY, 0.60)
        && near(colour.blueX, 0.15) && near(colour.blueY, 0.06) && near(colour.whiteX, 0.3127)
        && near(colour.whiteY, 0.3290) && isSrgbCurve(colour.transfer);
}

void convertToSrgb(QByteArray &rgb, int width, int height, const ColourDescription &colour)
{
    const Profile source = profileOf(colour);
    const Profile target(cmsCreate_sRGBProfile());
    if (!source || !target)
        throw ConversionError("its colour description cannot be turned into sRGB");
    cmsHTRANSFORM transform =
        cmsCreateTransform(source.get(), TYPE_RGB_8, target.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!transform)
        throw ConversionError("its colour description cannot be turned into sRGB");
    const cmsUInt32Number stride = cmsUInt32Number(width) * 3;
    // data() detaches the array first, so other copies sharing these bytes keep their old pixels.
    // The buffer must hold height * stride bytes; that is not checked here.
    char *pixels = rgb.data();
    cmsDoTransformLineStride(transform, pixels, pixels, cmsUInt32Number(width), cmsUInt32Number(height),
                             stride, stride, 0, 0);
    cmsDeleteTransform(transform);
}

QByteArray srgbProfile()
{
    const Profile profile(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    // With no buffer, this call only reports the size needed; the second one writes the bytes.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size))
        return {};
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    // The header's creation time would make every run's bytes differ; a fixed one keeps them identical.
    const uchar created[12] = {0x07, 0xE6, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    // The time fills bytes 24 to 35 of the header, hence at least 36 bytes.
    if (bytes.size() >= 36)
        std::copy(std::begin(created), std::end(created), bytes.begin() + 24);
    return bytes;
}

} // namespace tarvane::app
