// What only the virtual PTP camera can show: what libgphoto2 reports for a file of more than 4 GiB,
// and that such a file is read whole or fails, never cut; that a copy whose transfer stalls is read
// again, whole, on the camera started anew; and that the camera can describe its objects as slowly as a
// phone over USB does.
#include "tests/devices/gphoto2/ptp_camera/port_stalls.h"
#include "tests/devices/gphoto2/ptp_camera/ptp_camera.h"

#include "devices/gphoto2/camera_session.h"
#include "host/wpd/wpd_copy_object.h"
#include "host/wpd/wpd_operations.h"

#include <QCryptographicHash>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>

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
    HResult status = resources->GetStream(id, ResourceKey::Default, StorageMode::Read, advised, stream);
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

TEST(PtpCamera, anEmptyCameraAndFoldersTooDeepEndTheWalk)
{
    if (const auto reason = PtpCamera::unavailable())
        GTEST_SKIP() << *reason;
    {
        // libgphoto2 lists an empty camera as holding a folder named "", which holds the same again.
        PtpCamera camera(std::vector<FixtureFile>{});
        const std::string id = Utf16ToUtf8(camera.id());
        const auto report = wpd::WpdScanMedia(id);
        EXPECT_EQ(report.status, protocol::kScanEmptyStorage) << report.error;
        const auto listing = wpd::WpdEnumerateMedia(id);
        EXPECT_EQ(listing.error, "");
        EXPECT_TRUE(listing.items.empty());
    }
    std::string deep = "DCIM/100APPLE/";
    for (int level = 0; level < 70; ++level)
        deep += "a/";
    PtpCamera camera(std::vector<FixtureFile>{{"DCIM/100APPLE/IMG_0001.JPG", "near"}, {deep + "IMG_0002.JPG", "far"}});
    const auto listing = wpd::WpdEnumerateMedia(Utf16ToUtf8(camera.id()));
    EXPECT_EQ(listing.error, "");
    ASSERT_EQ(listing.items.size(), 1u);
    EXPECT_EQ(listing.items.front().name, "IMG_0001.JPG");
    EXPECT_EQ(listing.unreadable, 1) << "the folder below the deepest one walked is not listed, and says so";
}

// A stalled transfer leaves the camera part-way through sending the object: the copy may only try again
// on a camera started anew, never on the session the stall broke.
TEST(PtpCamera, aCopyWhoseTransferTimesOutIsReadAgainWholeOnTheCameraStartedAnew)
{
    if (const auto reason = PtpCamera::unavailable())
        GTEST_SKIP() << *reason;
    const FixtureFile photo = SamplePhone().front(); // 3 MiB: several pieces
    PtpCamera camera(std::vector<FixtureFile>{photo});
    std::u16string objectId;
    {
        DeviceReader reader;
        ASSERT_EQ(reader.open(camera.id()), hr::kOk);
        objectId = reader.objectsByPath().at(photo.path);
        reader.close();
    }
    gphoto2::SessionPool::instance().endIdleSessions(); // every attempt starts the camera itself
    QTemporaryDir staging;
    const std::string stagingFile = staging.filePath(QStringLiteral("IMG.partial")).toStdString();
    wpd::WpdCopyEnvironment environment;
    environment.retryWaits = {std::chrono::milliseconds(1), std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
    const std::atomic_bool cancel = false;

    StallTransfers(2);
    const protocol::WpdCopyResult result = wpd::WpdCopyObjectWith(Utf16ToUtf8(camera.id()), Utf16ToUtf8(objectId), stagingFile,
                                                                  [](auto, auto) {}, cancel, {}, environment);
    EXPECT_EQ(StallsLeft(), 0) << "both transfers timed out";
    EXPECT_EQ(PortOpenings(), 3) << "the first attempt and each retry start the camera";
    ASSERT_EQ(result.status, protocol::kTransferOk) << result.error;
    std::ifstream in(stagingFile, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, photo.bytes);
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(photo.bytes), QCryptographicHash::Sha256);
    EXPECT_EQ(result.sha256, digest.toHex().toStdString());
}

// The benchmarks slow the camera down to a phone's pace; a delay that is not applied to every object
// would make them measure a camera faster than any phone. A lower bound: the delay is the camera's, not ours.
TEST(PtpCamera, aCameraThatDescribesSlowlyTakesItsDelayForEveryObjectListed)
{
    if (const auto reason = PtpCamera::unavailable())
        GTEST_SKIP() << *reason;
    constexpr int kFiles = 8;
    constexpr auto kDelay = std::chrono::milliseconds(25);
    std::vector<FixtureFile> files;
    for (int i = 1; i <= kFiles; ++i)
        files.push_back({"DCIM/100APPLE/IMG_000" + std::to_string(i) + ".JPG", "photo " + std::to_string(i)});
    PtpCamera camera(files);
    camera.describeSlowly(kDelay);

    const auto start = std::chrono::steady_clock::now();
    const auto listing = wpd::WpdEnumerateMedia(Utf16ToUtf8(camera.id()));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(listing.error, "");
    EXPECT_EQ(listing.items.size(), std::size_t{kFiles});
    EXPECT_GE(took, kFiles * kDelay) << "each object the listing reads is described at the camera's pace";
}

} // namespace
} // namespace tarvane::devices::test
