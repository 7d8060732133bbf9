#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvane::devices::simulated {

// The longest side of a preview: the picture is scaled to fit a square of this many pixels.
inline constexpr int kPreviewSide = 320;

// The preview a phone keeps of a picture file, made from the file itself: its picture decoded (HEIC through
// libheif, JPEG, PNG and the other formats Qt reads through Qt), turned upright, put in sRGB, scaled to fit
// kPreviewSide x kPreviewSide (never enlarged) and encoded as JPEG. None for bytes that are no picture it can
// decode, a file cut short, or a picture larger than kLargestPreviewSource pixels. Blocking and CPU-heavy.
[[nodiscard]] std::optional<std::string> MakePreviewJpeg(std::string_view fileBytes);

// A picture that claims more pixels than this is damaged or made to exhaust memory; no phone takes one.
inline constexpr long long kLargestPreviewSource = 200'000'000;

} // namespace tarvane::devices::simulated
