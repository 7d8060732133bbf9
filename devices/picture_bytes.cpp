#include "devices/picture_bytes.h"

namespace tarvane::devices {

namespace {
constexpr std::string_view kJpegEnd("\xFF\xD9", 2);
constexpr std::string_view kPngEnd("IEND\xAE\x42\x60\x82", 8); // the IEND chunk's type and checksum
} // namespace

bool PictureHasItsEnd(std::string_view bytes, std::string_view format)
{
    const auto last = bytes.find_last_not_of('\0');
    const std::string_view content = last == std::string_view::npos ? std::string_view() : bytes.substr(0, last + 1);
    if (format == "jpeg")
        return content.ends_with(kJpegEnd);
    if (format == "png")
        return content.ends_with(kPngEnd);
    return true;
}

} // namespace tarvane::devices
