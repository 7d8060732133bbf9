// An object's preview, read through the device layer from a simulated phone: what the phone makes of each kind
// of file, and what the host makes of the bytes a device gives.
#include "host/wpd/wpd_operations.h"

#include "protocol/bridge_protocol.h"
#include "simulated_phone.h"
#include "tests/devices/preview_pictures.h"
#include "tools/sample_device/sample_heic.h"

#include <QImage>

namespace tarvane::wpd {
namespace {

using namespace test;
using namespace devices::test;
using protocol::WpdPreview;

const char *statusOf(const WpdPreview &preview) { return protocol::previewStatusWord(preview.status).data(); }

QImage decoded(const WpdPreview &preview)
{
    return QImage::fromData(preview.picture.data(), int(preview.picture.size()), preview.format.c_str());
}

std::string heicOf(const QImage &picture, int orientation = 1)
{
    const QByteArray bytes = sample::encodeHeic({.pixels = picture, .orientation = orientation});
    return bytes.toStdString();
}

using WpdPreviewTest = SimulatedDeviceTest;

// A simulated phone gives its objects ids in tree order: with every file in "DCIM", o1 is the storage, o2 the
// folder, o3 its first file, and so on.
std::string idOfFile(std::size_t index) { return "o" + std::to_string(index + 3); }

TEST_F(WpdPreviewTest, aSimulatedPhoneMakesAnUprightJpegOfEachPictureThatFitsItsSquare)
{
    // Each picture is left red, right blue as stored; upright, the red half lies where the expectation says.
    struct Case {
        std::string name;
        std::string bytes;
        QSize size;          // of the preview
        QPoint redAt, blueAt;
    };
    const QImage wide = twoColourPicture(640, 480);
    const std::vector<Case> cases = {
        {"IMG_0001.HEIC", heicOf(wide), {320, 240}, {40, 120}, {280, 120}},
        // Rotated 90 degrees clockwise for viewing: the left (red) half comes to the top.
        {"IMG_0002.HEIC", heicOf(wide, 6), {240, 320}, {120, 40}, {120, 280}},
        {"IMG_0003.JPG", jpegOf(twoColourPicture(1000, 500)), {320, 160}, {40, 80}, {280, 80}},
        {"IMG_0004.JPG", withExif(jpegOf(wide), {.orientation = 6}), {240, 320}, {120, 40}, {120, 280}},
        // Never enlarged.
        {"IMG_0005.PNG", pngOf(twoColourPicture(200, 100)), {200, 100}, {20, 50}, {180, 50}},
    };
    std::vector<SimulatedFile> files;
    for (const Case &c : cases)
        files.push_back(file("DCIM/" + c.name, c.bytes));
    SimulatedDevices::add(phone(files));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const WpdPreview preview = WpdGetPreview("phone", idOfFile(i));
        ASSERT_STREQ(statusOf(preview), "ok") << preview.error;
        EXPECT_EQ(preview.format, "jpeg");
        EXPECT_EQ(QSize(int(preview.width), int(preview.height)), c.size);
        const QImage picture = decoded(preview);
        ASSERT_EQ(picture.size(), c.size);
        EXPECT_EQ(colourAt(picture, c.redAt.x(), c.redAt.y()), 'r');
        EXPECT_EQ(colourAt(picture, c.blueAt.x(), c.blueAt.y()), 'b');
    }
    expectReleased("phone");
}

TEST_F(WpdPreviewTest, whatIsNoPictureOrCannotBeDecodedHasNoPreviewAndAnUnknownObjectIsAnError)
{
    const std::string heic = heicOf(twoColourPicture(640, 480));
    const std::string jpeg = jpegOf(twoColourPicture(640, 480));
    const std::string png = pngOf(twoColourPicture(640, 480));
    const std::vector<SimulatedFile> files = {
        file("DCIM/IMG_0001.MOV", "\x00\x00\x00\x18" "ftypqt  " + std::string(1000, 'm')),
        file("DCIM/IMG_0002.HEIC", heic.substr(0, heic.size() / 2)),
        file("DCIM/IMG_0003.JPG", jpeg.substr(0, jpeg.size() - 100)),
        file("DCIM/IMG_0004.PNG", png.substr(0, png.size() / 2)),
        file("DCIM/IMG_0005.JPG", std::string(5000, 'x')),
        file("DCIM/IMG_0006.HEIC", ""),
        // A picture's bytes under a name that is no picture's: the phone makes previews of pictures only.
        file("DCIM/IMG_0007.AAE", jpeg),
    };
    SimulatedDevices::add(phone(files));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const WpdPreview preview = WpdGetPreview("phone", idOfFile(i));
        EXPECT_STREQ(statusOf(preview), "none") << files[i].path << ": " << preview.error;
        EXPECT_TRUE(preview.picture.empty()) << files[i].path;
    }
    EXPECT_STREQ(statusOf(WpdGetPreview("phone", "o2")), "none") << "a folder";

    struct Failure {
        const char *device;
        const char *object;
        std::int32_t hresult;
    };
    for (const Failure &f : {Failure{"phone", "o999", devices::hr::kFileNotFound}, Failure{"phone", "IMG_0001.MOV", devices::hr::kFileNotFound},
                             Failure{"no such phone", "o3", devices::hr::kNotConnected}}) {
        const WpdPreview preview = WpdGetPreview(f.device, f.object);
        EXPECT_STREQ(statusOf(preview), "error") << f.device << " " << f.object;
        EXPECT_EQ(preview.hresult, f.hresult) << f.device << " " << f.object;
        EXPECT_FALSE(preview.error.empty());
    }
    expectReleased("phone");
}

TEST_F(WpdPreviewTest, aThumbnailTheDeviceSendsIsPassedOnOnlyWhenItIsAWholePictureWithinTheBound)
{
    // The device's own bytes, as a phone might send them; the host checks them once the device is let go.
    const std::string jpeg = jpegOf(twoColourPicture(160, 120));
    const std::size_t bound = protocol::kMaxPreviewBytes;
    struct Case {
        const char *name;
        std::string thumbnail;
        const char *status;
    };
    const Case cases[] = {
        {"a JPEG", jpeg, "ok"},
        {"a PNG", pngOf(twoColourPicture(16, 12)), "ok"},
        {"padded with zeros to the bound", jpeg + std::string(bound - jpeg.size(), '\0'), "ok"},
        {"one byte past the bound", jpeg + std::string(bound - jpeg.size() + 1, '\0'), "tooLarge"},
        {"far past the bound", jpeg + std::string(3 * bound, '\0'), "tooLarge"},
        {"a PNG wider than any preview", pngOf(QImage(protocol::kMaxPreviewSide + 1, 1, QImage::Format_RGB32)), "tooLarge"},
        {"with data after its end", jpeg + "\xFF\xD8 appended by the camera", "ok"},
        {"a PNG with data after its end", pngOf(twoColourPicture(16, 12)) + "trailer", "ok"},
        {"cut short", jpeg.substr(0, jpeg.size() - 10), "damaged"},
        {"a PNG cut short", pngOf(twoColourPicture(16, 12)).substr(0, 40), "damaged"},
        {"no picture", std::string(300, 'x'), "damaged"},
        {"a GIF", "GIF89a" + std::string(100, '\0'), "damaged"},
        {"a JPEG's start and end around nothing", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(50, 'z') + "\xFF\xD9", "damaged"},
        {"empty", "", "none"},
    };
    for (const Case &c : cases) {
        SimulatedDevices::clear();
        SimulatedDevice device = phone({file("DCIM/IMG_0001.JPG", jpeg)});
        device.faults.thumbnail = c.thumbnail;
        SimulatedDevices::add(device);
        const WpdPreview preview = WpdGetPreview("phone", idOfFile(0));
        EXPECT_STREQ(statusOf(preview), c.status) << c.name << ": " << preview.error;
        if (preview.status == protocol::kPreviewOk)
            EXPECT_TRUE(std::string(preview.picture.begin(), preview.picture.end()) == c.thumbnail) << c.name;
        else
            EXPECT_TRUE(preview.picture.empty()) << c.name;
        expectReleased("phone");
    }
}

} // namespace
} // namespace tarvane::wpd
