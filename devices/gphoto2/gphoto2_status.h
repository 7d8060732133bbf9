#pragma once

#include "devices/hresult.h"

// How libgphoto2's result codes read as the platform's status codes.
namespace tarvane::devices::gphoto2 {

inline constexpr HResult kBusy = hr::kBusy;                             // ERROR_BUSY: another program holds the device
inline constexpr HResult kAborted = static_cast<HResult>(0x80004004);   // E_ABORT
inline constexpr HResult kFileExists = static_cast<HResult>(0x80070050); // ERROR_FILE_EXISTS
inline constexpr HResult kFileTooLarge = hr::kFileTooLarge;

// GP_OK and positive results (counts) are success. Refusals libgphoto2 can name map onto their
// own codes: not supported -> E_NOTIMPL, the device claimed by another program or busy ->
// ERROR_BUSY, the device or its port gone -> ERROR_DEVICE_NOT_CONNECTED, a missing file or folder
// -> not found, a timeout -> ERROR_SEM_TIMEOUT, a transfer broken on the wire -> ERROR_IO_DEVICE (both
// transient: see IsTransientDeviceFailure). Every other failure (camera errors, drivers' own codes) is
// ERROR_GEN_FAILURE.
// libgphoto2 has no code for a refused permission: the backend checks permissions itself and
// answers E_ACCESSDENIED.
[[nodiscard]] HResult HResultFromGPhoto(int result);

} // namespace tarvane::devices::gphoto2
