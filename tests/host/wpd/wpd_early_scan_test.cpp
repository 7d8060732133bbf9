// The scan begun while the program starts serves the first search of its phone, waited for while it runs, and
// no other search.
#include "host/wpd/wpd_early_scan.h"
#include "host/wpd/wpd_operations.h"

#include "devices/portable_device.h"
#include "simulated_phone.h"

#include <future>
#include <stdexcept>
#include <thread>

namespace tarvane::wpd {
namespace {

using namespace test;
using namespace devices;
using namespace std::chrono_literals;

// Starts a scan ahead of time in a WpdEarlyScan and checks which later search may take its report.
// start runs the given function with the phone's id, and take hands the report to the first search
// of that id, waiting if the scan still runs. Reports from reportOf differ in their photo count
// alone, which shows whose scan was taken. The last test uses the shared instance with a simulated
// phone, whose enumeration count tells whether it was walked again.
protocol::WpdScanReport reportOf(std::int64_t photos)
{
    protocol::WpdScanReport report;
    report.photos = photos;
    return report;
}

TEST(WpdEarlyScan, theFirstSearchOfItsPhoneWaitsForItAndTakesItOnce)
{
    WpdEarlyScan early;
    std::promise<void> release;
    // A shared future can be copied into the lambda, which then holds the scan back until the
    // promise is set.
    std::shared_future<void> released = release.get_future().share();
    early.start("phone", [released](const std::string &id) {
        EXPECT_EQ(id, "phone");
        released.wait();
        return reportOf(7);
    });
    early.start("phone", [](const std::string &) { return reportOf(1); }); // only the first counts

    // Asked while the scan is still held back, so it must return without waiting, and without
    // using up the report taken below.
    EXPECT_FALSE(early.take("other")) << "another phone's search scans that phone";
    // The explicit async policy matters: a deferred call would make wait_for answer "deferred"
    // instead of "timeout".
    auto taking = std::async(std::launch::async, [&early] { return early.take("phone"); });
    EXPECT_EQ(taking.wait_for(50ms), std::future_status::timeout) << "the search waits for the scan under way";
    release.set_value();
    const auto taken = taking.get();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->photos, 7);
    EXPECT_FALSE(early.take("phone")) << "a later search reads the phone anew";
}

TEST(WpdEarlyScan, aScanThatEndedLongAgoOrFailedServesNoSearch)
{
    {
        // No age is allowed to a finished report here, so the pause of 5 ms makes it too old to
        // serve.
        WpdEarlyScan early(0s);
        early.start("phone", [](const std::string &) { return reportOf(3); });
        std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(early.take("phone"));
    }
    WpdEarlyScan early;
    // The exception must not come out of take, which gives nothing just as for a report that is
    // too old.
    early.start("phone", [](const std::string &) -> protocol::WpdScanReport { throw std::runtime_error("out of memory"); });
    EXPECT_FALSE(early.take("phone"));
}

TEST(WpdEarlyScan, isNotBegunOnceASearchCameFirst)
{
    WpdEarlyScan early;
    // Even a take that finds nothing counts as the first search, and that is what stops the start
    // below.
    EXPECT_FALSE(early.take("phone"));
    early.start("phone", [](const std::string &) {
        ADD_FAILURE() << "the phone is walked a second time";
        return reportOf(1);
    });
    EXPECT_FALSE(early.take("phone"));
}

class WpdEarlyScanOfAPhone : public SimulatedDeviceTest {};

TEST_F(WpdEarlyScanOfAPhone, theSearchTakesTheScanAndTheRunsListingTheWalk)
{
    SimulatedDevices::add(phone({sized("DCIM/100APPLE/IMG_0001.JPG", 5), sized("DCIM/100APPLE/IMG_0002.MOV", 6)}));
    WpdEarlyScan::instance().start("phone", WpdScanMediaNow);
    const auto report = WpdScanMedia("phone");
    EXPECT_EQ(report.status, protocol::kScanOk) << report.error;
    EXPECT_EQ(report.photos, 1);
    EXPECT_EQ(report.videos, 1);
    // Read after the search has taken the report, so the early walk is complete and any later rise
    // comes from another walk.
    const std::uint64_t walked = SimulatedDevices::stats("phone")->enumerations;
    EXPECT_EQ(WpdEnumerateMedia("phone").items.size(), 2u);
    EXPECT_EQ(SimulatedDevices::stats("phone")->enumerations, walked) << "the listing is the early walk's";
    (void)WpdScanMedia("phone");
    EXPECT_GT(SimulatedDevices::stats("phone")->enumerations, walked) << "the next search walks the phone";
    expectReleased("phone");
}

} // namespace
} // namespace tarvane::wpd
