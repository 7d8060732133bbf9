#include "host/shell/window_placement.h"

#include <gtest/gtest.h>

using namespace tarvane::host;
using namespace Qt::StringLiterals;

TEST(WindowPlacementTest, theWindowSquareIsCentredInTheWorkAreaWhereItFits)
{
    struct Case {
        std::optional<QRect> workArea;
        double scale;
        QPoint origin;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1040), 1.0, {640, 200}},
        // Not taller than the window: the top edge of the area, no vertical offset.
        {QRect(0, 40, 1280, 600), 1.0, {320, 40}},
        {QRect(0, 0, 2880, 1560), 1.5, {640, 200}},
        // A work area on a second screen to the left, and one exactly as wide as the window.
        {QRect(-1920, 0, 1920, 1080), 1.0, {-1280, 220}},
        {QRect(100, 0, 640, 1000), 1.0, {100, 180}},
        // Odd leftovers round down.
        {QRect(0, 0, 1281, 641), 1.0, {320, 0}},
        // No work area known: 1280 by 720 at the origin.
        {std::nullopt, 1.0, {320, 40}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CenteredWindowOrigin(c.workArea, c.scale), c.origin)
            << (c.workArea ? c.workArea->width() : 0) << "x" << (c.workArea ? c.workArea->height() : 0) << " at scale " << c.scale;
}
