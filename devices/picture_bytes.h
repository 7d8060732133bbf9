#pragma once

#include <string_view>

// What the last bytes of an encoded picture tell, before anything decodes it.
namespace tarvane::devices {

// Whether a JPEG ends with its end-of-image marker and a PNG with its IEND chunk (trailing zeros, which some
// cameras pad with, passed over); true for any other format. Qt decodes a JPEG or PNG cut short into a picture
// partly grey without failing: that is no picture of the file.
[[nodiscard]] bool PictureHasItsEnd(std::string_view bytes, std::string_view format);

} // namespace tarvane::devices
