#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace tarvane::app {

struct CanvasSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The canvas a HEIF file's primary picture declares when it is put together from other pictures: the output
// size of its grid of tiles ("grid") or of its overlay ("iovl"), which the decoder allocates whole before it
// decodes a tile and which libheif's own size checks do not compare with the picture's stated size. Read from
// the file's boxes alone, without decoding. None when the primary picture is coded directly, or when the boxes
// that would say cannot be read (the decoder then refuses the file itself).
[[nodiscard]] std::optional<CanvasSize> derivedCanvasSize(const QByteArray &heifBytes);

} // namespace tarvane::app
