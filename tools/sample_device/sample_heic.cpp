/*
 * Encodes a picture as an HEIC file held in memory, with libheif for the image and its metadata
 * and lcms2 for the ICC profile. encodeHeic copies the pixels into a libheif image, attaches the
 * colour description, encodes, adds the EXIF block to the handle that encoding returns, and writes
 * the context out. That order is needed: the colour description must be on the image before it is
 * encoded, and the metadata has no handle to go to until then. Failures reported to check become
 * exceptions, and the unique_ptr holders release what was made up to that point.
 */
#include "tools/sample_device/sample_heic.h"

#include <libheif/heif.h>
#include <lcms2.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarvane::sample {

namespace {

// Throwing here lets encodeHeic run its steps in sequence without testing each one; the message is
// copied into the exception.
void check(const heif_error &error)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string("HEIC encoding failed: ") + error.message);
}

// libheif hands its output to a callback, and `bytes` travels there as the untyped user pointer.
// The callback appends, so the array should come in empty.
void writeToBytes(heif_context *context, QByteArray &bytes)
{
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context *, const void *data, size_t size, void *target) {
        static_cast<QByteArray *>(target)->append(static_cast<const char *>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    check(heif_context_write(context, &writer, &bytes));
}

} // namespace

QByteArray displayP3Profile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // The sRGB curve: (x + 0.055) / 1.055 to the power 2.4, linear below 0.04045.
    const double srgb[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // Type 4 takes its parameters in the order gamma, a, b, c, d: (a * x + b) to the power gamma
    // from d upwards, c * x below it.
    cmsToneCurve *curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile holds its own copies, so the one curve is freed once although it was passed for
    // all three channels.
    cmsFreeToneCurve(curve);
    cmsMLU *description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Display P3");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size; the second fills the array made to
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    // The header's creation time would make every run's bytes differ; a fixed one keeps them identical.
    const uchar created[12] = {0x07, 0xE6, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    // The creation time takes bytes 24 to 35, so a shorter array has no room for it and is left
    // alone.
    if (bytes.size() >= 36)
        std::copy(std::begin(created), std::end(created), bytes.begin() + 24);
    return bytes;
}

QByteArray encodeHeic(const HeicPicture &picture)
{
    const QImage rgb = picture.pixels.convertToFormat(QImage::Format_RGB888);
    heif_image *rawImage = nullptr;
    check(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage));
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, &heif_image_release);
    check(heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8));
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // Rows are copied one at a time because both sides may pad them: a row 5 pixels wide holds 15
    // bytes, but QImage aligns its rows to 16.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
    if (picture.displayP3) {
        const QByteArray profile = displayP3Profile();
        check(heif_image_set_raw_color_profile(image.get(), "prof", profile.constData(), std::size_t(profile.size())));
    }

    const std::unique_ptr<heif_color_profile_nclx, decltype(&heif_nclx_color_profile_free)> numbers(heif_nclx_color_profile_alloc(), &heif_nclx_color_profile_free);
    if (picture.displayP3AsNumbers) {
        heif_nclx_color_profile_set_color_primaries(numbers.get(), 12); // P3 with a D65 white
        heif_nclx_color_profile_set_transfer_characteristics(numbers.get(), 13); // the sRGB curve
        heif_nclx_color_profile_set_matrix_coefficients(numbers.get(), 6);
        numbers->full_range_flag = 1;
        check(heif_image_set_nclx_color_profile(image.get(), numbers.get()));
    }

    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), &heif_context_free);
    heif_encoder *rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder));
    const std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, &heif_encoder_release);
    check(heif_encoder_set_lossy_quality(encoder.get(), picture.quality));
    // The slow default preset costs seconds per picture; samples need many pictures, not the smallest files.
    check(heif_encoder_set_parameter_string(encoder.get(), "preset", "ultrafast"));

    const std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> options(heif_encoding_options_alloc(), &heif_encoding_options_free);
    // The pixels are encoded as they stand; the turn is only recorded. The same value goes into
    // the EXIF block below, so the two agree.
    options->image_orientation = heif_orientation(picture.orientation);
    // libheif leaves the numbers out by default (an old viewer misread them); they are the point here.
    options->macOS_compatibility_workaround_no_nclx_profile = picture.displayP3AsNumbers ? 0 : 1;
    heif_image_handle *rawHandle = nullptr;
    check(heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle));
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, &heif_image_handle_release);

    const QByteArray exif = exifBlock({.orientation = picture.orientation, .taken = picture.taken, .position = picture.position});
    check(heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size())));
    QByteArray bytes;
    writeToBytes(context.get(), bytes);
    return bytes;
}

} // namespace tarvane::sample
