#include "app/services/heic_decoder.h"

#include "app/services/exif_block.h"
#include "app/services/heif_canvas_size.h"
#include "app/services/srgb_colour.h"

#include <libheif/heif.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvane::app {

namespace {

// A libheif object that its release function frees.
template<auto Release>
struct Releaser {
    template<typename T>
    void operator()(T *value) const { Release(value); }
};
template<typename T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// The largest phone cameras take 200-megapixel pictures; a file that claims more is damaged or made to exhaust
// memory (decoding takes several bytes a pixel at once), so it is refused before a pixel is decoded.
constexpr std::int64_t kMaximumPixels = 200'000'000;
// libheif's own limit on either side of a picture: generous for panoramas, and a bound on any canvas that
// refuseOversized cannot read from the file.
constexpr int kMaximumSide = 30'000;

void check(const heif_error &error, const char *what)
{
    if (error.code == heif_error_Ok)
        return;
    std::string message = error.message;
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
        message.pop_back();
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        throw ConversionError("the picture is too large to convert: " + message);
    throw ConversionError(std::string(what) + ": " + message);
}

// Throws ConversionError when any size the file claims for its primary picture is beyond kMaximumPixels: the
// picture as shown (rotation and crop applied), its stated size ('ispe'), and the canvas its tiles or layers are
// put together on.
void refuseOversized(const heif_image_handle *handle, const QByteArray &heicBytes)
{
    std::vector<CanvasSize> claims = {
        {heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)},
        {heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle)},
    };
    if (const std::optional<CanvasSize> canvas = derivedCanvasSize(heicBytes))
        claims.push_back(*canvas);
    for (const CanvasSize &claim : claims) {
        // Divided, not multiplied: two 32-bit sides multiply beyond 64 bits.
        if (claim.width > 0 && claim.height > 0 && claim.width > kMaximumPixels / claim.height)
            throw ConversionError("the picture is too large to convert (" + std::to_string(claim.width) + " \u00d7 "
                                  + std::to_string(claim.height) + " pixels)");
    }
}

QByteArray exifOf(const heif_image_handle *handle)
{
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return {};
    QByteArray item(qsizetype(heif_image_handle_get_metadata_size(handle, id)), '\0');
    if (heif_image_handle_get_metadata(handle, id, item.data()).code != heif_error_Ok)
        return {};
    return uprightExifFromHeifItem(item);
}

// The ICC profile the pixels are in; pixels described by numbers are turned into sRGB first.
QByteArray colourOf(const heif_image_handle *handle, DecodedPhoto &photo)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
        check(heif_image_handle_get_raw_color_profile(handle, icc.data()), "its colour profile cannot be read");
        return icc;
    }
    heif_color_profile_nclx *rawNclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &rawNclx).code == heif_error_Ok && rawNclx) {
        const Owned<heif_color_profile_nclx, heif_nclx_color_profile_free> nclx(rawNclx);
        const ColourDescription colour{nclx->color_primary_red_x,   nclx->color_primary_red_y,
                                       nclx->color_primary_green_x, nclx->color_primary_green_y,
                                       nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                                       nclx->color_primary_white_x, nclx->color_primary_white_y,
                                       int(nclx->transfer_characteristics)};
        if (!isSrgb(colour))
            convertToSrgb(photo.rgb, photo.width, photo.height, colour);
    }
    return srgbProfile();
}

} // namespace

DecodedPhoto decodeHeic(const QByteArray &heicBytes)
{
    const Owned<heif_context, heif_context_free> context(heif_context_alloc());
    // Tiles are decoded on the calling thread: the caller's pool decides how many cores conversions take.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_context_set_maximum_image_size_limit(context.get(), kMaximumSide);
    check(heif_context_read_from_memory_without_copy(context.get(), heicBytes.constData(), std::size_t(heicBytes.size()),
                                                     nullptr),
          "it is not a readable HEIC file");
    heif_image_handle *rawHandle = nullptr;
    check(heif_context_get_primary_image_handle(context.get(), &rawHandle), "it holds no picture");
    const Owned<heif_image_handle, heif_image_handle_release> handle(rawHandle);
    refuseOversized(handle.get(), heicBytes);

    const Owned<heif_decoding_options, heif_decoding_options_free> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    options->ignore_transformations = 0;
    heif_image *rawImage = nullptr;
    check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get()),
          "its picture cannot be decoded");
    const Owned<heif_image, heif_image_release> image(rawImage);

    DecodedPhoto photo;
    photo.width = heif_image_get_width(image.get(), heif_channel_interleaved);
    photo.height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || photo.width <= 0 || photo.height <= 0)
        throw ConversionError("its picture cannot be decoded: no pixels");
    const qsizetype rowBytes = qsizetype(photo.width) * 3;
    photo.rgb.resize(rowBytes * photo.height);
    for (int y = 0; y < photo.height; ++y)
        std::memcpy(photo.rgb.data() + y * rowBytes, plane + qsizetype(y) * stride, std::size_t(rowBytes));

    photo.icc = colourOf(handle.get(), photo);
    photo.exif = exifOf(handle.get());
    return photo;
}

} // namespace tarvane::app
