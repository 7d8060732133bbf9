// What only the libgphoto2 backend does: its device identifiers, its place in the device list,
// where its download fallback keeps data, file permissions, shared sessions across threads, and the
// USB texts it adds to a listing.
#include "tests/devices/gphoto2/device_fixture.h"

#include "devices/gphoto2/camera_session.h"
#include "devices/scratch_folder.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace tarvane::devices::test {
namespace {

namespace fs = std::filesystem;
using gphoto2::CameraAddress;

TEST(GPhoto2DeviceIds, roundTripEveryModelAndPort)
{
    // The second and third addresses contain a bar and a percent sign, which also have a meaning
    // inside an identifier. "Odd|Model%7C" already looks escaped: if its percent sign went in as
    // it is, reading it back would turn "%7C" into "|" and the models would differ.
    const std::vector<CameraAddress> addresses{
        {"Apple iPhone (PTP mode)", "usb:001,005"},
        {"Directory Browse", "disk:/tmp/a|b/100%/ü"},
        {"Odd|Model%7C", "ptpip:192.168.1.2"},
    };
    for (const auto &address : addresses) {
        const std::u16string id = gphoto2::DeviceIdOf(address);
        EXPECT_TRUE(gphoto2::IsGPhotoDeviceId(id));
        EXPECT_EQ(gphoto2::AddressOf(id), address) << address.model << " " << address.port;
    }
    // One identifier for each way to fail: no bar between model and port, "%zz" where two hex
    // digits belong, an empty model before the bar, and another kind of device's prefix. The
    // answer is no address rather than a partly filled one.
    for (std::u16string malformed : {u"gphoto2:no-bar", u"gphoto2:%zz|usb:", u"gphoto2:|usb:", u"\\\\?\\simulated#x"})
        EXPECT_EQ(gphoto2::AddressOf(malformed), std::nullopt) << Utf16ToUtf8(malformed);
}

TEST(GPhoto2Listing, portsSettingNamesWhichDetectedPortsAreKept)
{
    using Ports = std::optional<std::vector<std::string>>;
    // A null setting gives no list at all, while "none" and "" give a list without ports:
    // Ports(std::in_place) holds an empty vector, which is not equal to nullopt. Semicolons
    // separate the ports and empty pieces are dropped, so ";;usb:002,007" leaves one port; the
    // space in "my card" stays.
    const struct {
        const char *setting;
        Ports ports;
    } cases[] = {
        {nullptr, std::nullopt},
        {"none", Ports(std::in_place)},
        {"", Ports(std::in_place)},
        {"usb:001,001", Ports({"usb:001,001"})},
        {"usb:001,001;disk:/media/my card;", Ports({"usb:001,001", "disk:/media/my card"})},
        {";;usb:002,007", Ports({"usb:002,007"})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gphoto2::DetectablePorts(c.setting), c.ports) << (c.setting ? c.setting : "(unset)");
}

TEST(GPhoto2Listing, camerasComeAfterSimulatedDevicesAndFolderCamerasFromTheEnvironment)
{
    // Plugged in before the simulated phone, yet expected after it: the list's order must not
    // follow the order of plugging in.
    DirectoryCamera camera(SamplePhone(), false);
    SimulatedPhone simulatedPhone({{"DCIM/a.JPG", "a"}}, false);
    QTemporaryDir environmentFolder;
    setenv("TARVANE_GPHOTO2_DIRECTORY_CAMERAS", environmentFolder.path().toLocal8Bit().constData(), 1);
    const auto ids = ListedDevices();
    // Unset before the first assertion, since a failed ASSERT returns at once and would leave the
    // variable set for later tests.
    unsetenv("TARVANE_GPHOTO2_DIRECTORY_CAMERAS");

    // An identifier that is not listed gets the position ids.size(), so each ASSERT_LT against the
    // size below says that the device is present.
    const auto position = [&](const std::u16string &id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    const std::u16string environmentId =
        gphoto2::DeviceIdOf({"Directory Browse", "disk:" + environmentFolder.path().toStdString()});
    ASSERT_LT(position(simulatedPhone.id()), static_cast<long>(ids.size()));
    ASSERT_LT(position(camera.id()), static_cast<long>(ids.size()));
    ASSERT_LT(position(environmentId), static_cast<long>(ids.size()));
    EXPECT_LT(position(simulatedPhone.id()), position(camera.id()));
}

// The descriptors of this process that point into `folder`, as the kernel names them.
std::vector<std::string> openFilesIn(const fs::path &folder)
{
    std::vector<std::string> targets;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        // With an error code, a descriptor that is gone by the time its link is read is skipped
        // instead of throwing.
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        // The added slash keeps a sibling out: for /tmp/a, a file in /tmp/ab does not match.
        if (!error && target.string().starts_with(folder.string() + "/"))
            targets.push_back(target.string());
    }
    return targets;
}

TEST(GPhoto2Download, keepsTheDownloadUnnamedInTheScratchFolderAndLeavesNothing)
{
    DirectoryCamera camera(SamplePhone(), false);
    QTemporaryDir scratch;
    // The kernel names open files by their resolved path, so a temporary folder reached through a
    // symbolic link would match nothing without this.
    const fs::path scratchFolder = fs::canonical(scratch.path().toStdString());
    DeviceReader reader;
    ASSERT_EQ(reader.open(camera.id()), hr::kOk);
    const std::u16string photo = reader.objectsByPath().at("DCIM/100APPLE/IMG_0001.JPG");
    {
        // Declared before the resources and the stream, so it is destroyed after them and covers
        // the whole download.
        ScratchFolderScope scope(scratchFolder);
        std::unique_ptr<DeviceResources> resources;
        ASSERT_EQ(reader.content().Transfer(resources), hr::kOk);
        std::unique_ptr<ObjectStream> stream;
        std::uint32_t advised = 0;
        ASSERT_EQ(resources->GetStream(photo, ResourceKey::Default, StorageMode::Read, advised, stream), hr::kOk);
        std::string chunk(advised, '\0');
        std::uint32_t read = 0;
        ASSERT_EQ(stream->Read(chunk.data(), advised, read), hr::kOk);
        EXPECT_GT(read, 0u);

        // While the download runs libgphoto2 holds a descriptor of its own on the same file.
        const auto open = openFilesIn(scratchFolder);
        // Without this the loop below would pass with no file to look at.
        ASSERT_FALSE(open.empty());
        for (const auto &file : open) {
            EXPECT_TRUE(file.starts_with((scratchFolder / ".tarvane-download-").string())) << file;
            // Linux adds " (deleted)" to the link's target once an open file's last name is
            // removed.
            EXPECT_TRUE(file.ends_with(" (deleted)")) << "the download has no name on disk: " << file;
        }
        EXPECT_TRUE(fs::is_empty(scratchFolder));
    }
    // The reader is still open here, so the descriptors must close with the stream and its
    // resources, not with the connection.
    EXPECT_TRUE(openFilesIn(scratchFolder).empty()) << "the stream let go of its download";
}

TEST(GPhoto2Permissions, aReadOnlyFileIsRefusedAndStaysOnTheCamera)
{
    DirectoryCamera camera(SamplePhone(), true);
    DeviceReader reader;
    // Write access is requested, so the refusal below cannot be put down to a connection opened
    // only for reading.
    ASSERT_EQ(reader.open(camera.id(), kGenericRead | kGenericWrite), hr::kOk);
    const auto objects = reader.objectsByPath();
    EXPECT_EQ(reader.content().Delete(kDeleteNoRecursion, {objects.at("DCIM/101APPLE/IMG_0003.MOV")}), hr::kAccessDenied);
    EXPECT_TRUE(fs::exists(camera.folder() / "DCIM/101APPLE/IMG_0003.MOV"));
}

TEST(GPhoto2Deletion, removesTheFileFromTheCamera)
{
    DirectoryCamera camera(SamplePhone(), false);
    DeviceReader reader;
    ASSERT_EQ(reader.open(camera.id(), kGenericRead | kGenericWrite), hr::kOk);
    const auto objects = reader.objectsByPath();
    ASSERT_EQ(reader.content().Delete(kDeleteNoRecursion, {objects.at("DCIM/100APPLE/IMG_0002.PNG")}), hr::kOk);
    EXPECT_FALSE(fs::exists(camera.folder() / "DCIM/100APPLE/IMG_0002.PNG"));
    // The neighbour in the same folder shows that only the named object went.
    EXPECT_TRUE(fs::exists(camera.folder() / "DCIM/100APPLE/IMG_0001.JPG"));
}

TEST(GPhoto2Sessions, connectionsOnSeveralThreadsShareTheCamera)
{
    DirectoryCamera camera(SamplePhone(), false);
    const std::string expected = SamplePhone().at(0).bytes;
    constexpr int kThreads = 4;
    std::vector<std::string> copies(kThreads);
    // Starts as a failure, so a slot that no thread fills cannot pass for success.
    std::vector<HResult> statuses(kThreads, hr::kFail);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own elements of vectors that are already full size, so no lock is needed, and
        // the results are read after the joins.
        threads.emplace_back([&, i] {
            DeviceReader reader;
            if (Failed(statuses[i] = reader.open(camera.id())))
                return;
            const auto objects = reader.objectsByPath();
            copies[i] = reader.readAll(objects.at("DCIM/100APPLE/IMG_0001.JPG"), 1024 * 1024, statuses[i]);
            reader.close();
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(statuses[i], hr::kOk) << i;
        // Compared inside EXPECT_TRUE so that a mismatch does not print the whole photo.
        EXPECT_TRUE(copies[i] == expected) << i;
    }
    // The readers are closed by now; idle sessions end here, before the camera is destroyed at the
    // end of the test.
    gphoto2::SessionPool::instance().endIdleSessions();
}

TEST(GPhoto2UsbTexts, comeFromTheUsbDeviceOnThePort)
{
    QTemporaryDir sysfs;
    const fs::path root = sysfs.path().toStdString();
    const auto device = [&](const std::string &name, int bus, int number, const std::string &maker) {
        fs::create_directories(root / name);
        std::ofstream(root / name / "busnum") << bus << "\n";
        std::ofstream(root / name / "devnum") << number << "\n";
        if (!maker.empty())
            std::ofstream(root / name / "manufacturer") << maker << "\n";
        std::ofstream(root / name / "product") << "Product " << number << "\n";
    };
    // The first device shares its bus with the second, and the third shares its number 5, so a
    // lookup by bus or number alone could pick the wrong one.
    device("1-1", 1, 4, "Other Maker");
    device("1-2", 1, 5, "Apple Inc.");
    device("2-1", 2, 5, "");

    const auto apple = gphoto2::UsbTextsOf("usb:001,005", root);
    EXPECT_EQ(apple.manufacturer, "Apple Inc.");
    EXPECT_EQ(apple.product, "Product 5");
    // A missing manufacturer file leaves just that text unset; the product is still read.
    const auto unnamed = gphoto2::UsbTextsOf("usb:002,005", root);
    EXPECT_EQ(unnamed.manufacturer, std::nullopt);
    EXPECT_EQ(unnamed.product, "Product 5");
    // No device has bus 3, and a disk port names no USB device: both give no text instead of
    // another device's.
    EXPECT_EQ(gphoto2::UsbTextsOf("usb:003,001", root).product, std::nullopt);
    EXPECT_EQ(gphoto2::UsbTextsOf("disk:/media/card", root).product, std::nullopt);
}

} // namespace
} // namespace tarvane::devices::test
