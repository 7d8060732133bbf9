/*
 * Turns a libgphoto2 result into a status code by testing for success first and then looking up
 * the error in one switch. Several library errors share a status, so the original code cannot be
 * recovered from the answer.
 */
#include "devices/gphoto2/gphoto2_status.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

namespace tarvane::devices::gphoto2 {

HResult HResultFromGPhoto(int result)
{
    // Counts such as 5 end here as plain success, so a caller that needs the number must read it
    // before converting.
    if (result >= GP_OK)
        return hr::kOk;
    switch (result) {
    case GP_ERROR_NOT_SUPPORTED:
        return hr::kNotImplemented;
    case GP_ERROR_IO_USB_CLAIM:
    case GP_ERROR_IO_LOCK:
    case GP_ERROR_CAMERA_BUSY:
        return kBusy;
    case GP_ERROR_IO_USB_FIND:
    case GP_ERROR_UNKNOWN_PORT:
    case GP_ERROR_MODEL_NOT_FOUND:
        return hr::kNotConnected;
    case GP_ERROR_FILE_NOT_FOUND:
        return hr::kFileNotFound;
    case GP_ERROR_DIRECTORY_NOT_FOUND:
        return hr::kPathNotFound;
    case GP_ERROR_FILE_EXISTS:
    case GP_ERROR_DIRECTORY_EXISTS:
        return kFileExists;
    case GP_ERROR_BAD_PARAMETERS:
    case GP_ERROR_PATH_NOT_ABSOLUTE:
        return hr::kInvalidArgument;
    case GP_ERROR_NO_MEMORY:
        return hr::kOutOfMemory;
    case GP_ERROR_NO_SPACE:
        return hr::kDiskFull;
    case GP_ERROR_CORRUPTED_DATA:
        return hr::kInvalidData;
    case GP_ERROR_CANCEL:
        return kAborted;
    case GP_ERROR_TIMEOUT:
        return hr::kSemTimeout;
    // These give the status that IsTransientDeviceFailure accepts, as the timeout above does;
    // moving a code in or out of this group changes what counts as transient.
    case GP_ERROR_IO:
    case GP_ERROR_IO_READ:
    case GP_ERROR_IO_WRITE:
    case GP_ERROR_IO_USB_CLEAR_HALT:
        return hr::kIoDevice;
    default:
        return hr::kGeneralFailure;
    }
}

} // namespace tarvane::devices::gphoto2
