#include "devices/picture_bytes.h"

#include <cstdint>

namespace tarvane::devices {

namespace {

std::uint8_t byteAt(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint8_t>(bytes[at]);
}

// Follows the JPEG's segments and scans from its start to its end-of-image marker. What follows that marker (some
// cameras and phones append data, a sample file its padding) is not the picture's; running out of bytes first is
// a picture cut short.
bool jpegReachesItsEnd(std::string_view bytes)
{
    if (bytes.size() < 4 || byteAt(bytes, 0) != 0xFF || byteAt(bytes, 1) != 0xD8)
        return false;
    std::size_t at = 2;
    bool inScan = false;
    while (at + 1 < bytes.size()) {
        if (byteAt(bytes, at) != 0xFF) {
            if (!inScan)
                return false; // a segment must start with a marker
            ++at;             // entropy-coded data
            continue;
        }
        const std::uint8_t marker = byteAt(bytes, at + 1);
        if (marker == 0xD9)
            return true;
        // Inside a scan: a stuffed 0xFF, a restart marker or fill bytes are data.
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xFF) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (at + 3 >= bytes.size())
            return false;
        const std::size_t length = (std::size_t(byteAt(bytes, at + 2)) << 8) | byteAt(bytes, at + 3);
        if (length < 2)
            return false;
        at += 2 + length;
        inScan = marker == 0xDA; // a scan's data follows its header
    }
    return false;
}

// Follows the PNG's chunks to IEND.
bool pngReachesItsEnd(std::string_view bytes)
{
    constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);
    if (!bytes.starts_with(kSignature))
        return false;
    std::size_t at = kSignature.size();
    while (at + 12 <= bytes.size()) {
        const std::uint64_t length = (std::uint64_t(byteAt(bytes, at)) << 24) | (std::uint64_t(byteAt(bytes, at + 1)) << 16)
            | (std::uint64_t(byteAt(bytes, at + 2)) << 8) | byteAt(bytes, at + 3);
        if (bytes.substr(at + 4, 4) == "IEND")
            return true;
        at += 12 + length;
    }
    return false;
}

} // namespace

bool PictureHasItsEnd(std::string_view bytes, std::string_view format)
{
    if (format == "jpeg")
        return jpegReachesItsEnd(bytes);
    if (format == "png")
        return pngReachesItsEnd(bytes);
    return true;
}

} // namespace tarvane::devices
