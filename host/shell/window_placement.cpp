/*
 * Centres the window in the work area, after converting that area to logical units.
 */
#include "host/shell/window_placement.h"

namespace tarvane::host {

namespace {

int centredOffset(int available, int wanted)
{
    return available > wanted ? (available - wanted) / 2 : 0;
}

} // namespace

QPoint CenteredWindowOrigin(std::optional<QRect> workArea, double scale, QSize window)
{
    const QRect area = workArea.value_or(QRect(0, 0, 1280, 720));
    // A width of 2880 at scale 1.5 gives 1920, and (1920 - 640) / 2 puts the window 640 from the
    // left edge.
    const int width = static_cast<int>(area.width() / scale);
    const int height = static_cast<int>(area.height() / scale);
    const int dx = centredOffset(width, window.width());
    const int dy = centredOffset(height, window.height());
    return {static_cast<int>(area.left() / scale + dx), static_cast<int>(area.top() / scale + dy)};
}

} // namespace tarvane::host
