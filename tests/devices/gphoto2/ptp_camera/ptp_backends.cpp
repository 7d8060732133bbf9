// The expectations' column in this program: libgphoto2's virtual PTP camera.
#include "tests/devices/gphoto2/ptp_camera/ptp_camera.h"

namespace tarvane::devices::test {

std::vector<BackendCase> BackendsUnderTest()
{
    return {{
        .name = "ptp",
        .plugIn = [](const auto &files, bool) { return std::make_unique<PtpCamera>(files); },
        .advisedBufferSize = 1024 * 1024,
        .unavailable = [] { return PtpCamera::unavailable(); },
        // The virtual camera reports every file as unprotected on a store that allows deletion, and
        // deletes only from its memory, which it reads anew from its folder in each session.
        .marksFilesReadOnly = false,
        .deletionOutlivesSession = false,
        // It names a PTP format only for a few extensions (JPG, PNG, AVI, MPG, ...); for a file of no
        // known format and no thumbnail, libgphoto2's ptp2 driver refuses the download.
        .undeliverable = {"DCIM/101APPLE/IMG_0003.MOV", "DCIM/101APPLE/IMG_0004.MP4"},
    }};
}

} // namespace tarvane::devices::test
