#pragma once

#include <gphoto2/gphoto2-abilities-list.h>

#include <mutex>
#include <string>

// Process-wide libgphoto2 state. The driver list is loaded once: loading it opens every camera
// driver, which takes longer than detecting the cameras themselves.
namespace tarvane::devices::gphoto2 {

// Held around driver loading, detection and starting or ending a camera: libgphoto2 opens its
// drivers with a loader that is not safe to call from two threads at once.
[[nodiscard]] std::mutex &LibraryMutex();

// The loaded driver list, or null when it cannot be loaded. Call with LibraryMutex held.
[[nodiscard]] CameraAbilitiesList *DriverList();

// The library this process loaded, as "libgphoto2 2.5.30".
[[nodiscard]] std::string LibraryVersionText();

} // namespace tarvane::devices::gphoto2
