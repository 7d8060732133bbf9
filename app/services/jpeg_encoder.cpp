#include "app/services/jpeg_encoder.h"

#include <cstdio> // jpeglib.h needs FILE declared first
#include <csetjmp>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

namespace tarvane::app {

namespace {

// An APP1 segment holds at most 65,533 bytes of payload: the "Exif\0\0" name and the TIFF structure.
constexpr qsizetype kLargestExif = 65533 - 6;

// libjpeg reports errors through a callback that must not return; it jumps back to the encoder with the text.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpOnError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorJump *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Everything the encoder touches lives here, so that nothing with a destructor is skipped by the jump.
struct Encoding {
    jpeg_compress_struct info;
    ErrorJump errors;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
};

// Returns false with errors.message set when libjpeg failed.
bool compress(Encoding &encoding, const DecodedPhoto &photo, const QByteArray &exifSegment, int quality)
{
    jpeg_compress_struct &info = encoding.info;
    info.err = jpeg_std_error(&encoding.errors.manager);
    encoding.errors.manager.error_exit = jumpOnError;
    if (setjmp(encoding.errors.jump))
        return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &encoding.buffer, &encoding.size);
    info.image_width = JDIMENSION(photo.width);
    info.image_height = JDIMENSION(photo.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    // The EXIF segment takes the place of the JFIF header, as cameras write it.
    info.write_JFIF_header = exifSegment.isEmpty() ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    if (!exifSegment.isEmpty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exifSegment.constData()),
                          unsigned(exifSegment.size()));
    if (!photo.icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(photo.icc.constData()), unsigned(photo.icc.size()));
    const auto rowBytes = std::size_t(photo.width) * 3;
    while (info.next_scanline < info.image_height) {
        auto *row = reinterpret_cast<JSAMPROW>(const_cast<char *>(photo.rgb.constData()) + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

QByteArray encodeJpeg(const DecodedPhoto &photo, int quality)
{
    // A block too large for one segment is left out rather than cut: a cut TIFF structure misleads readers.
    const QByteArray exifSegment =
        photo.exif.isEmpty() || photo.exif.size() > kLargestExif ? QByteArray() : QByteArray("Exif\0\0", 6) + photo.exif;
    Encoding encoding{};
    const bool done = compress(encoding, photo, exifSegment, quality);
    jpeg_destroy_compress(&encoding.info);
    QByteArray bytes;
    if (done)
        bytes = QByteArray(reinterpret_cast<const char *>(encoding.buffer), qsizetype(encoding.size));
    std::free(encoding.buffer);
    if (!done)
        throw ConversionError(std::string("the JPG encoder failed: ") + encoding.errors.message);
    return bytes;
}

} // namespace tarvane::app
