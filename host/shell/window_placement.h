#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace tarvane::host {

inline constexpr QSize kWindowSize{640, 640};
inline constexpr QSize kMinimumWindowSize{520, 480};

// The origin, in logical units, of the window square centred in the work area (given in physical pixels at
// the given scale). Where the area is not larger than the square, that side starts at the area's edge.
// Without a work area the 1280 by 720 rectangle at 0, 0 stands in.
//   1920 x 1040 at (0, 0), scale 1   -> (640, 200)
//   1280 x  600 at (0, 40), scale 1  -> (320, 40)
//   2880 x 1560 at (0, 0), scale 1.5 -> (640, 200)
QPoint CenteredWindowOrigin(std::optional<QRect> workArea, double scale, QSize window = kWindowSize);

} // namespace tarvane::host
