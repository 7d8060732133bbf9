#pragma once

#include "protocol/wpd_records.h"

#include <cstdint>
#include <vector>

namespace tarvane::wpd {

// The widest and tallest preview passed on: a thumbnail is a few hundred pixels across, and one that claims more
// than this would take the host's memory to check and the application's to show.
inline constexpr int kMaxPreviewSide = 4096;

// What the host makes of the bytes a device gave as an object's thumbnail: kPreviewOk with the bytes, their format
// and the picture's size when they decode as a whole JPEG or PNG picture; kPreviewTooLarge beyond
// protocol::kMaxPreviewBytes or kMaxPreviewSide; kPreviewDamaged otherwise (no such picture, cut short, or not
// decodable), with the reason.
[[nodiscard]] protocol::WpdPreview WpdPreviewOfBytes(std::vector<std::uint8_t> bytes);

} // namespace tarvane::wpd
