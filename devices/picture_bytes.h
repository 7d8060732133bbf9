#pragma once

#include <string_view>

// Whether an encoded picture is whole, before anything decodes it.
namespace tarvane::devices {

// Whether a JPEG's segments and scans reach its end-of-image marker and a PNG's chunks its IEND chunk (whatever
// follows them, such as padding or data some cameras append, is passed over); true for any other format. Qt
// decodes a JPEG or PNG cut short into a picture partly grey without failing: that is no picture of the file.
[[nodiscard]] bool PictureHasItsEnd(std::string_view bytes, std::string_view format);

} // namespace tarvane::devices
