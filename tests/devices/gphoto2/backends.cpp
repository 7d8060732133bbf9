// The expectations' columns in this program: the simulated phone and libgphoto2's Directory Browse
// driver on a folder.
#include "tests/devices/gphoto2/device_fixture.h"

namespace tarvane::devices::test {

std::vector<BackendCase> BackendsUnderTest()
{
    return {
        {.name = "simulated",
         .plugIn = [](const auto &files, bool readOnly) { return std::make_unique<SimulatedPhone>(files, readOnly); },
         .advisedBufferSize = 262144,
         .makesPreviews = true},
        {.name = "gphoto2",
         .plugIn = [](const auto &files, bool readOnly) { return std::make_unique<DirectoryCamera>(files, readOnly); },
         .advisedBufferSize = 1024 * 1024},
    };
}

} // namespace tarvane::devices::test
