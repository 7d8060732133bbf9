#pragma once

#include "app/services/capture_date/capture_date.h"

#include <optional>

namespace tarvane::app {

class ByteSource;

// The capture date of a QuickTime or MP4 movie: the key com.apple.quicktime.creationdate of moov/meta or
// moov/udta/meta (a phone's local time with its offset), else the movie header's creation time (UTC; zero means
// unset).
//
// Written here rather than through FFmpeg's libavformat: the few atoms needed are simple, and a small reader
// that reads only the movie's index is lighter than linking a demuxer for every format there is. It walks the
// top-level atoms by their sizes (32- or 64-bit, moov before or after mdat), skipping mdat without reading it,
// and reads moov whole only when it is at most 16 MiB.
[[nodiscard]] std::optional<CaptureDate> quickTimeCaptureDate(const ByteSource &source);

} // namespace tarvane::app
