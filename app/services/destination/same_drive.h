#pragma once

#include <QString>

namespace tarvane::app {

// Whether two folders lie on one file system, as the nearest folder of each that exists tells (one st_dev): a folder
// not made yet is where its parent is. False when either has no existing folder above it. Blocking (a stat per
// path): a worker's job.
[[nodiscard]] bool onSameDrive(const QString &first, const QString &second);

} // namespace tarvane::app
