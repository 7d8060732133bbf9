#pragma once

#include <QImage>
#include <QString>

namespace tarvane::app {

// Whether a file on this computer is a photo its small picture can be made from (HEIC, JPEG, PNG), by its name.
[[nodiscard]] bool hasLocalPicture(const QString &path);

// The small picture of a photo on this computer, at most maxSide pixels on its longer side, upright, in the
// format the screens paint; a null image when the file is no such photo or cannot be decoded. Blocking and
// CPU-heavy: call it on a worker thread.
[[nodiscard]] QImage localPicture(const QString &path, int maxSide);

} // namespace tarvane::app
