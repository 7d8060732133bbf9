// How libgphoto2's result codes read as platform status codes.
#include "devices/gphoto2/gphoto2_status.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <gtest/gtest.h>

namespace tarvane::devices::gphoto2 {
namespace {

TEST(GPhoto2Status, mapsEachKindOfResult)
{
    const struct {
        int result;
        HResult expected;
    } cases[] = {
        {GP_OK, hr::kOk},
        {7, hr::kOk}, // a count
        {GP_ERROR_NOT_SUPPORTED, hr::kNotImplemented},
        {GP_ERROR_IO_USB_CLAIM, kBusy}, // another program holds the phone
        {GP_ERROR_IO_LOCK, kBusy},
        {GP_ERROR_CAMERA_BUSY, kBusy},
        {GP_ERROR_IO_USB_FIND, hr::kNotConnected},
        {GP_ERROR_UNKNOWN_PORT, hr::kNotConnected},
        {GP_ERROR_MODEL_NOT_FOUND, hr::kNotConnected},
        {GP_ERROR_FILE_NOT_FOUND, hr::kFileNotFound},
        {GP_ERROR_DIRECTORY_NOT_FOUND, hr::kPathNotFound},
        {GP_ERROR_FILE_EXISTS, kFileExists},
        {GP_ERROR_BAD_PARAMETERS, hr::kInvalidArgument},
        {GP_ERROR_PATH_NOT_ABSOLUTE, hr::kInvalidArgument},
        {GP_ERROR_NO_MEMORY, hr::kOutOfMemory},
        {GP_ERROR_NO_SPACE, hr::kDiskFull},
        {GP_ERROR_CANCEL, kAborted},
        {GP_ERROR, hr::kGeneralFailure},
        {GP_ERROR_IO, hr::kIoDevice}, // a transfer broken on the wire: worth a new session
        {GP_ERROR_IO_READ, hr::kIoDevice},
        {GP_ERROR_IO_WRITE, hr::kIoDevice},
        {GP_ERROR_IO_USB_CLEAR_HALT, hr::kIoDevice},
        {GP_ERROR_TIMEOUT, hr::kSemTimeout}, // the phone did not answer in time
        {GP_ERROR_IO_INIT, hr::kGeneralFailure},
        {GP_ERROR_CAMERA_ERROR, hr::kGeneralFailure},
        {-1234, hr::kGeneralFailure}, // a driver's own code
    };
    for (const auto &c : cases)
        EXPECT_EQ(HResultFromGPhoto(c.result), c.expected) << c.result;
}

TEST(GPhoto2Status, noFailureReadsAsARefusalOfDeletionExceptNotSupported)
{
    // The device layer treats E_ACCESSDENIED, E_NOTIMPL and ERROR_NOT_SUPPORTED as the device
    // refusing a deletion; of libgphoto2's own codes only "not supported" is one.
    for (int result = -1; result >= -1200; --result) {
        const HResult mapped = HResultFromGPhoto(result);
        EXPECT_TRUE(Failed(mapped)) << result;
        const bool refusal = mapped == hr::kAccessDenied || mapped == hr::kNotImplemented || mapped == hr::kNotSupported;
        EXPECT_EQ(refusal, result == GP_ERROR_NOT_SUPPORTED) << result;
    }
}

} // namespace
} // namespace tarvane::devices::gphoto2
