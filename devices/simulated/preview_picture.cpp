/*
 * Turns the bytes of a picture file into a small JPEG. MakePreviewJpeg picks libheif or Qt by the
 * file's first bytes, and both decoders return an upright QImage, or a null one for anything they
 * refuse. previewOf then scales, flattens and converts the colours, and the result is encoded in
 * memory. Each decoder checks the claimed dimensions before it decodes pixels, so an oversized
 * picture costs little.
 */
#include "devices/simulated/preview_picture.h"

#include "devices/picture_bytes.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace tarvane::devices::simulated {
namespace {

// Makes a C library's release function part of the pointer's type, so each early return below
// frees what was obtained so far.
template<auto Release>
struct Releaser {
    template<typename T>
    void operator()(T *value) const { Release(value); }
};
template<typename T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// libheif's bound on either side of a picture, well above any phone's: a canvas it cannot size otherwise.
constexpr int kLargestSide = 20'000;
constexpr int kJpegQuality = 85;

bool tooLarge(long long width, long long height)
{
    // Dividing avoids a product that could overflow. At height 10000 the limit is 20000 wide:
    // 20000 passes, 20001 does not. The tests for zero come first and keep the division valid.
    return width <= 0 || height <= 0 || width > kLargestPreviewSource / height;
}

bool isHeif(std::string_view bytes)
{
    constexpr int kProbe = 12; // the file type box's start
    // Shorter input cannot be probed. Only a brand that libheif says it supports counts; the rest
    // is left to Qt.
    return bytes.size() >= kProbe
        && heif_check_filetype(reinterpret_cast<const std::uint8_t *>(bytes.data()), kProbe) == heif_filetype_yes_supported;
}

QImage decodeHeif(std::string_view bytes)
{
    const Owned<heif_context, heif_context_free> context(heif_context_alloc());
    // On the caller's thread: a preview is one picture, and the device answers one request at a time anyway.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_context_set_maximum_image_size_limit(context.get(), kLargestSide);
    // The context reads from the caller's bytes, which must stay in place until the decoding is
    // done.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    const Owned<heif_image_handle, heif_image_handle_release> handle(rawHandle);
    if (tooLarge(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())))
        return {};

    const Owned<heif_decoding_options, heif_decoding_options_free> options(heif_decoding_options_alloc());
    // The interleaved RGB asked for below has 8 bits a channel, so deeper pictures are brought
    // down to that.
    options->convert_hdr_to_8bit = 1;
    options->ignore_transformations = 0; // upright, as the phone shows it
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get()).code
        != heif_error_Ok)
        return {};
    const Owned<heif_image, heif_image_release> image(rawImage);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    // The stride is the distance in bytes between rows and may exceed width x 3 because of
    // padding, so it is passed on to QImage.
    const std::uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0)
        return {};
    // A copy: the pixels belong to libheif's image, which goes with this scope.
    QImage picture = QImage(plane, width, height, stride, QImage::Format_RGB888).copy();
    // Only an embedded ICC profile of this type is used. Otherwise the picture has no colour
    // space, and previewOf leaves its colours as they are.
    if (heif_image_handle_get_color_profile_type(handle.get()) == heif_color_profile_type_prof) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle.get())), '\0');
        if (heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code == heif_error_Ok)
            picture.setColorSpace(QColorSpace::fromIccProfile(icc));
    }
    return picture;
}

QImage decodeWithQt(std::string_view bytes)
{
    // Wraps the caller's bytes without copying; they outlive the reader, which is done when this
    // function returns.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // EXIF orientation
    // Comes from the header where the format allows it. A format that cannot tell gives -1 x -1,
    // which tooLarge refuses.
    const QSize claimed = reader.size();
    const QByteArray format = reader.format();
    if (!reader.canRead() || tooLarge(claimed.width(), claimed.height())
        || !PictureHasItsEnd(bytes, std::string_view(format.constData(), std::size_t(format.size()))))
        return {};
    return reader.read();
}

// Fits the picture into kPreviewSide x kPreviewSide, over white where it is transparent, in sRGB.
QImage previewOf(const QImage &picture)
{
    // 4000 x 3000 gives a scale of 0.08 and a preview of 320 x 240. A smaller picture keeps its
    // size through the limit of 1.0.
    const double scale = std::min(1.0, double(kPreviewSide) / std::max(picture.width(), picture.height()));
    // A very narrow picture would round to nothing: 4000 x 2 gives a height of 0.16, raised to 1.
    const int width = std::max(1, int(std::lround(picture.width() * scale)));
    const int height = std::max(1, int(std::lround(picture.height() * scale)));
    QImage scaled = scale < 1.0 ? picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : picture;
    QImage preview(width, height, QImage::Format_RGB32);
    preview.fill(Qt::white);
    {
        // The inner block ends the painter before the preview's colours are converted.
        QPainter painter(&preview);
        painter.drawImage(0, 0, scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // The new image knows no colour space, so it is first tagged with the source's and then
    // converted. Doing this last means converting at most 320 x 320 pixels.
    if (const QColorSpace space = picture.colorSpace(); space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        preview.setColorSpace(space);
        preview.convertToColorSpace(QColorSpace::SRgb);
    }
    return preview;
}

} // namespace

std::optional<std::string> MakePreviewJpeg(std::string_view fileBytes)
{
    const QImage picture = isHeif(fileBytes) ? decodeHeif(fileBytes) : decodeWithQt(fileBytes);
    if (picture.isNull())
        return std::nullopt;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(previewOf(picture)))
        return std::nullopt;
    return encoded.toStdString();
}

} // namespace tarvane::devices::simulated
