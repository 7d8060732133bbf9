// What only the virtual PTP camera can show: what libgphoto2 reports for a file of more than 4 GiB,
// and that such a file is read whole or fails, never cut.
#include "tests/devices/gphoto2/ptp_camera/ptp_camera.h"

#include <iostream>

namespace tarvane::devices::test {
namespace {

namespace fs = std::filesystem;

TEST(PtpCamera, aFileLargerThanFourGibibytesIsReadWholeOrFailsNeverCut)
{
    if (const auto reason = PtpCamera::unavailable())
        GTEST_SKIP() << *reason;
    PtpCamera camera(std::vector<FixtureFile>{{"DCIM/100APPLE/IMG_0001.JPG", "small"}});
    // Sparse: it takes no room. Named as a format the camera knows, so that it is sent at all.
    const std::uint64_t length = (std::uint64_t{4} << 30) + (1 << 20);
    const fs::path large = PtpCamera::folder() / "DCIM/100APPLE/IMG_0002.AVI";
    std::ofstream(large, std::ios::binary).close();
    fs::resize_file(large, length);

    DeviceReader reader;
    ASSERT_EQ(reader.open(camera.id()), hr::kOk);
    const std::u16string id = reader.objectsByPath().at("DCIM/100APPLE/IMG_0002.AVI");
    std::unique_ptr<PropertyValues> values;
    ASSERT_EQ(reader.values(id, values), hr::kOk);
    std::uint64_t reported = 0;
    const bool sized = Succeeded(values->GetUnsignedLargeIntegerValue(PropertyKey::Size, reported));

    std::unique_ptr<DeviceResources> resources;
    ASSERT_EQ(reader.content().Transfer(resources), hr::kOk);
    std::unique_ptr<ObjectStream> stream;
    std::uint32_t advised = 0;
    HResult status = resources->GetStream(id, StorageMode::Read, advised, stream);
    std::uint64_t total = 0;
    std::string buffer(advised, '\0');
    while (Succeeded(status)) {
        std::uint32_t read = 0;
        status = stream->Read(buffer.data(), advised, read);
        if (read == 0)
            break;
        total += read;
    }
    std::cout << "[ recorded ] a file of " << length << " bytes: size reported " << (sized ? std::to_string(reported) : "none")
              << ", " << total << " bytes read, status 0x" << std::hex << status << std::dec << "\n";
    RecordProperty("reportedSize", sized ? std::to_string(reported) : "none");
    RecordProperty("bytesRead", std::to_string(total));
    if (Succeeded(status)) {
        EXPECT_EQ(total, length) << "a read that ends without an error has the whole file";
    }
}

} // namespace
} // namespace tarvane::devices::test
