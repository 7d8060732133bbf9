// A phone that another program holds: every operation says so, names the holder in words rather than a code,
// and a release tries the phone again until it opens or the tries run out.
#include "host/wpd/wpd_device_holder.h"
#include "host/wpd/wpd_operations.h"

#include "simulated_phone.h"

#include <QTemporaryDir>

#include <chrono>
#include <thread>

namespace tarvane::wpd {
namespace {

using namespace test;
using namespace devices;
using namespace std::chrono_literals;

// Puts a simulated phone whose open fails into SimulatedDevices, runs the scan, listing, copy,
// deletion and release against it, and compares status, error text and holder. heldPhone builds
// that phone, busy unless a test passes another open status. Adding it again under the same id
// takes the place of the earlier one, which is how a test lets the phone go. Each test ends by
// checking that nothing of the phone is still held.
class WpdDeviceHolderTest : public SimulatedDeviceTest {};

SimulatedDevice heldPhone(HResult openStatus = hr::kBusy)
{
    SimulatedDevice device = phone({file("DCIM/100APPLE/IMG_0001.JPG", "jpeg")});
    device.faults.openHresult = openStatus;
    return device;
}

// Two waits of zero let a release run through its tries without slowing the tests in which the
// phone never opens.
constexpr std::chrono::milliseconds kNoWaits[] = {0ms, 0ms};

TEST_F(WpdDeviceHolderTest, aPhoneAnotherProgramHoldsIsBusyInEveryOperationAndItsHolderIsNamedInWords)
{
    SimulatedDevices::add(heldPhone());
    // The value expected when a holder exists but cannot be told: the kind "unknown" and every
    // other field empty or zero. It differs from std::nullopt, which means the phone was not busy
    // at all.
    const protocol::WpdHolder unknown{"unknown", "", 0, ""};
    const std::string inWords = "the device is in use by another program";

    const auto scan = WpdScanMedia("phone");
    EXPECT_EQ(scan.status, protocol::kScanBusy);
    EXPECT_EQ(scan.hresult, hr::kBusy);
    EXPECT_EQ(scan.holder, unknown);
    // A simulated phone is not reached through libgphoto2.
    EXPECT_EQ(scan.port, "");
    EXPECT_EQ(scan.library, "");

    const auto listing = WpdEnumerateMedia("phone");
    EXPECT_EQ(listing.error, inWords);
    EXPECT_EQ(listing.hresult, hr::kBusy);
    EXPECT_EQ(listing.holder, unknown);

    QTemporaryDir staging;
    std::atomic_bool cancel = false;
    // The flag stays false and the phone cannot be opened, so the error has to come from the open
    // and not from a cancelled copy.
    const auto copy = WpdCopyObject("phone", "o1", staging.filePath(QStringLiteral("o1.partial")).toStdString(),
                                    [](std::int64_t, std::int64_t) {}, cancel);
    EXPECT_EQ(copy.status, protocol::kTransferError);
    EXPECT_EQ(copy.error, inWords);
    EXPECT_EQ(copy.holder, unknown);

    const auto deletion = WpdDeleteObject("phone", "o1");
    EXPECT_EQ(deletion.status, protocol::kTransferError);
    EXPECT_EQ(deletion.error, inWords);
    EXPECT_EQ(deletion.holder, unknown);

    const auto release = WpdReleaseDeviceWith("phone", kNoWaits);
    EXPECT_EQ(release.status, protocol::kScanBusy);
    EXPECT_EQ(release.holder, unknown);
    expectReleased("phone");
}

TEST_F(WpdDeviceHolderTest, onlyABusyPhoneHasAHolder)
{
    SimulatedDevices::add(heldPhone(hr::kAccessDenied));
    EXPECT_EQ(WpdScanMedia("phone").holder, std::nullopt);
    const auto listing = WpdEnumerateMedia("phone");
    EXPECT_EQ(listing.error, "Open device failed (HRESULT 0x80070005)");
    EXPECT_EQ(listing.holder, std::nullopt);
    // A release of a phone that refuses for another reason says why.
    const auto release = WpdReleaseDeviceWith("phone", kNoWaits);
    EXPECT_EQ(release.status, protocol::kScanError);
    EXPECT_EQ(release.error, "Open device failed (HRESULT 0x80070005)");
    EXPECT_EQ(release.holder, std::nullopt);

    // The same id is added again, now opening normally, so the calls below meet the replacement
    // and not the refusing phone above.
    SimulatedDevices::add(heldPhone(hr::kOk));
    const auto scan = WpdScanMedia("phone");
    EXPECT_EQ(scan.status, protocol::kScanOk);
    EXPECT_EQ(scan.holder, std::nullopt);
    EXPECT_EQ(WpdReleaseDeviceWith("phone", kNoWaits).status, protocol::kScanOk);
    expectReleased("phone");
}

TEST_F(WpdDeviceHolderTest, aReleaseTriesAgainWhileTheHolderTakesAMomentToLetGo)
{
    SimulatedDevices::add(heldPhone());
    // The holder lets go while the release waits between its tries.
    std::thread lettingGo([] {
        std::this_thread::sleep_for(50ms);
        SimulatedDevices::add(heldPhone(hr::kOk));
    });
    // The first wait of 250 ms outlasts the 50 ms after which the phone is replaced, so the second
    // try should already open it; the longer waits are slack for a slow machine.
    const std::chrono::milliseconds waits[] = {250ms, 500ms, 1000ms, 2000ms};
    const auto release = WpdReleaseDeviceWith("phone", waits);
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // process.
    lettingGo.join();
    EXPECT_EQ(release.status, protocol::kScanOk);
    EXPECT_EQ(release.error, "");
    EXPECT_EQ(WpdScanMedia("phone").photos, 1);
    expectReleased("phone");
}

} // namespace
} // namespace tarvane::wpd
