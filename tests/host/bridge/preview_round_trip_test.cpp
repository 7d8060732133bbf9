// A preview asked for by the application and answered by the host's real bridge and device layer, from a
// simulated phone: what the host sends is what the application reads.
#include "app/models/device_access_exception.h"
#include "app/services/wpd_channel.h"
#include "devices/simulated/simulated_devices.h"
#include "host/bridge/wpd_channel_handler.h"
#include "support/async_test.h"
#include "tests/devices/preview_pictures.h"
#include "tests/host/bridge/window_stand_in.h"
#include "tools/sample_device/sample_heic.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tarvane::host {
namespace {

using namespace Qt::StringLiterals;
using devices::simulated::SimulatedDevice;
using devices::simulated::SimulatedDevices;
using devices::simulated::SimulatedFile;

class PreviewRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedDevices::clear();
        window.handler = std::make_unique<WpdChannelHandler>(link.hostEnd(), &window);
    }
    void TearDown() override { SimulatedDevices::clear(); }

    engine::MessengerLink link;
    test::WindowStandIn window;
    app::WpdChannel channel{link.appEnd()};
};

TEST_F(PreviewRoundTripTest, theApplicationGetsTheSimulatedPhonesPreviewsAndNoneOfItsVideo)
{
    SimulatedDevice phone;
    phone.id = "phone";
    // Ids in tree order: o1 the storage, o2 the folder, then the files.
    phone.files = {
        SimulatedFile::withBytes("DCIM/IMG_0001.HEIC",
                                 sample::encodeHeic({.pixels = devices::test::twoColourPicture(640, 480)}).toStdString()),
        SimulatedFile::withBytes("DCIM/IMG_0002.MOV", std::string(5000, 'm')),
    };
    SimulatedDevices::add(phone);

    const std::optional<app::DevicePreview> preview = tarvane::test::await(channel.preview(u"phone"_s, u"o3"_s));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->format(), "jpeg");
    EXPECT_EQ(preview->size(), QSize(320, 240));
    const QImage picture = QImage::fromData(preview->picture(), preview->format().constData());
    EXPECT_EQ(picture.size(), preview->size());
    EXPECT_EQ(devices::test::colourAt(picture, 40, 120), 'r');

    EXPECT_EQ(tarvane::test::await(channel.preview(u"phone"_s, u"o4"_s)), std::nullopt);
    EXPECT_THROW(tarvane::test::await(channel.preview(u"phone"_s, u"o99"_s)), app::DeviceAccessException);
}

} // namespace
} // namespace tarvane::host
