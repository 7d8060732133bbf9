#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

// The ISO media boxes of sample videos: enough structure for tools to see a movie of the right type and date.
namespace tarvane::sample {

// A box header for `size` bytes of the given type, in the large form when the size needs it.
[[nodiscard]] QByteArray isoBoxHeader(const char *type, qint64 size);

enum class MovieBrand { quickTime, mpeg4 };

// A movie's first `size` bytes or fewer, the rest being its media data: "ftyp" with the brands, "moov" with an "mvhd"
// whose creation time is `taken` in UTC (0 when not given) and, for QuickTime with `taken`, the "meta" box in which
// phones keep the local time with its offset (key com.apple.quicktime.creationdate), then the header of an "mdat"
// box that spans the rest, so the sizes of the top-level boxes add up to `size`.
[[nodiscard]] QByteArray movieStart(MovieBrand brand, qint64 size, const std::optional<QDateTime> &taken);

} // namespace tarvane::sample
