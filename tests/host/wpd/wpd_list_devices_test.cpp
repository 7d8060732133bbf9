// Listing devices: the Apple rule, unreadable texts, apartments and failures of the listing itself.
#include "host/wpd/wpd_operations.h"

#include "devices/portable_device.h"
#include "simulated_phone.h"

#include <QTemporaryDir>

#include <fstream>
#include <thread>

namespace tarvane::wpd {
namespace {

using namespace test;

// Fills SimulatedDevices with devices of chosen texts and faults, calls WpdListDevices and checks
// both of its results: the entries it returns and the text it leaves in error. An empty text means
// the listing worked, even if no device was found or a device gave no texts. A failure of the
// listing itself gives a text and no entries. One test takes a listed id on to WpdScanMedia, and
// another lists from a thread that has already entered an apartment of its own.
class WpdListDevicesTest : public SimulatedDeviceTest {};

TEST_F(WpdListDevicesTest, noDeviceGivesAnEmptyListWithoutError)
{
    // Begins with old text to show that a successful listing clears it and does not merely leave
    // it alone.
    std::string error = "stale";
    EXPECT_TRUE(WpdListDevices(error).empty());
    EXPECT_EQ(error, "");
}

TEST_F(WpdListDevicesTest, appleRuleLooksForTheWordsInTheThreeTexts)
{
    struct Case {
        const char *friendlyName, *manufacturer, *description;
        bool isApple;
    };
    // The texts are searched together and without regard to case. "My app" and "le Maker" join as
    // "My app le Maker", where the space keeps "apple" from forming. An accented É is not taken
    // for an E.
    const Case cases[] = {
        {"", "Apple Inc.", "", true},
        {"My IPAD", "Generic", "Tablet", true},
        {"Phone", "Maker", "iPhone 15 Pro", true},
        {"Pineapple", "", "", true},             // any mention counts
        {"My app", "le Maker", "", false},       // the joining space stops a match across two texts
        {"Galaxy", "Samsung", "SM-S911B", false},
        {"APPLÉ", "", "", false},
    };
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SimulatedDevice device;
        // The number in the id records the order of adding, which the listing is expected to keep.
        device.id = "device" + std::to_string(i);
        device.friendlyName = cases[i].friendlyName;
        device.manufacturer = cases[i].manufacturer;
        device.description = cases[i].description;
        SimulatedDevices::add(device);
    }
    std::string error;
    const auto entries = WpdListDevices(error);
    EXPECT_EQ(error, "");
    // An assertion, because the loop below uses the entry's index to read cases.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, "device" + std::to_string(i)); // in the manager's order
        EXPECT_EQ(entries[i].friendlyName, cases[i].friendlyName);
        EXPECT_EQ(entries[i].manufacturer, cases[i].manufacturer);
        EXPECT_EQ(entries[i].model, cases[i].description);
        EXPECT_EQ(entries[i].isApple, cases[i].isApple) << cases[i].friendlyName << " / " << cases[i].manufacturer;
    }
}

TEST_F(WpdListDevicesTest, deviceWithUnreadableTextsIsListedWithEmptyTexts)
{
    SimulatedDevice device;
    device.id = "mute";
    device.faults.textsUnreadable = true;
    SimulatedDevices::add(device);
    std::string error;
    const auto entries = WpdListDevices(error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "mute");
    // Joined, the three texts are empty only if each of them is.
    EXPECT_EQ(entries[0].friendlyName + entries[0].manufacturer + entries[0].model, "");
    EXPECT_FALSE(entries[0].isApple);
    EXPECT_EQ(error, "");
}

TEST_F(WpdListDevicesTest, nonAsciiIdentifierComesBackUnchangedAndOpensTheSameDevice)
{
    // Backslashes, accented letters and an emoji that takes two UTF-16 units: an id damaged in
    // conversion would differ below, or fail to open the phone.
    const std::string id = "\\\\?\\usb#vid_05ac&pid_12a8#Zoë的iPhone😀#{6ac27878}";
    SimulatedDevices::add(phone({file("DCIM/100APPLE/IMG_0001.HEIC", "x")}, id));
    std::string error;
    const auto entries = WpdListDevices(error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, id);
    EXPECT_EQ(WpdScanMedia(entries[0].id).photos, 1);
}

TEST_F(WpdListDevicesTest, threadInAnotherApartmentListsAndKeepsItsApartment)
{
    SimulatedDevices::add(phone({}));
    // A thread of its own, so that entering and leaving an apartment does not touch the one the
    // other tests run in.
    std::thread([] {
        ASSERT_EQ(devices::EnterSingleThreadedApartment(), devices::hr::kOk);
        std::string error;
        EXPECT_EQ(WpdListDevices(error).size(), 1u);
        EXPECT_EQ(error, "");
        EXPECT_EQ(devices::CurrentApartment(), devices::ApartmentKind::SingleThreaded);
        devices::LeaveApartment();
        // One leave is enough to get back to no apartment, so the listing left no entry of its own
        // behind.
        EXPECT_EQ(devices::CurrentApartment(), devices::ApartmentKind::None);
    }).join();
}

TEST_F(WpdListDevicesTest, failuresOfTheListingItselfGiveTextAndNoDevices)
{
    struct Case {
        const char *name;
        void (*inject)(devices::simulated::SimulatedFaults &);
        const char *error;
    };
    // A changed mode is no failure: the thread already has an apartment of another kind, and the
    // listing goes on in it. Its expected text is therefore empty, and one device is expected
    // below instead of none.
    const Case cases[] = {
        {"apartment", [](auto &f) { f.apartmentHresult = devices::hr::kOutOfMemory; }, "COM initialisation failed"},
        {"changed mode", [](auto &f) { f.apartmentHresult = devices::hr::kChangedMode; }, ""},
        {"manager", [](auto &f) { f.createManagerHresult = static_cast<devices::HResult>(0x80040154); },
         "Create PortableDeviceManager failed (HRESULT 0x80040154)"},
    };
    for (const auto &c : cases) {
        // Without this, the devices of an earlier case would add to the count.
        SimulatedDevices::clear();
        SimulatedDevice device;
        device.id = "faulty";
        c.inject(device.faults);
        SimulatedDevices::add(device);
        std::string error;
        const auto entries = WpdListDevices(error);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(entries.size(), std::string(c.error).empty() ? 1u : 0u) << c.name;
    }
}

TEST_F(WpdListDevicesTest, brokenFixtureMakesGetDevicesFail)
{
    QTemporaryDir dir;
    // The temporary stream closes at the end of the statement, so the listing reads a complete
    // file.
    std::ofstream(dir.filePath(QStringLiteral("device.json")).toStdString()) << R"({"unknownKey": 1})";
    setenv("TARVANE_SIMULATED_DEVICES", dir.path().toStdString().c_str(), 1);
    // This phone has nothing wrong with it, yet it must not be listed: a broken fixture fails the
    // whole listing and not just its own device.
    SimulatedDevices::add(phone({}));
    std::string error;
    EXPECT_TRUE(WpdListDevices(error).empty());
    EXPECT_EQ(error, "GetDevices failed (HRESULT 0x8007000D)");
    unsetenv("TARVANE_SIMULATED_DEVICES");
}

} // namespace
} // namespace tarvane::wpd
