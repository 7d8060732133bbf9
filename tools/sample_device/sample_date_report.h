#pragma once

#include "tools/sample_device/sample_plan.h"

#include <QStringList>

// Where the phone's dates and the capture dates in the files part: the captures a folder by the phone's date
// would put on another day than the one they were taken.
namespace tarvane::sample {

// One line per such capture, in the plan's order, e.g. "IMG_1907 (live photo): taken 2021-10-03 23:30 -04:00, the
// phone's date 2021-10-04 (would have been filed under 2021-10-04)". The phone's date of a capture is that of its
// leading file (its created date, else its modified one), as a transfer files it; a live photo whose video alone
// is dated on another day gets a line naming the video.
[[nodiscard]] QStringList dateMismatchLines(const SamplePlan &plan);

} // namespace tarvane::sample
