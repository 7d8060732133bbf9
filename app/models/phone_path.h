#pragma once

#include <QString>

namespace tarvane::app {

// A device path as a user finds it on the phone: "/Internal Storage/DCIM/100APPLE" -> "DCIM/100APPLE"; the storage
// itself or the root reads "the phone's storage", and a file the phone named only by its object id
// ("/Internal Storage/DCIM/100APPLE/(object o13)") reads "a file in DCIM/100APPLE".
[[nodiscard]] QString phonePath(const QString &devicePath);

} // namespace tarvane::app
