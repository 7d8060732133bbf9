#include "app/controllers/device_watch.h"
#include "protocol/bridge_protocol.h"
#include "support/async_test.h"
#include "tests/app/support/fake_wpd_host.h"
#include "tests/app/support/service_rig.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tarvane;
using namespace tarvane::app;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::await;
using test::FakeWpdHost;
using test::waitUntil;

namespace {

// The watch over the real device service and a scripted host on the real messenger, with looks again a millisecond
// apart, and hooks that count what it tells its owner.
class DeviceWatchTest : public ::testing::Test, protected test::ServiceRig
{
protected:
    void connectPhone(const protocol::WpdScanReport &scan = {.photos = 2, .videos = 1, .totalBytes = 30})
    {
        host.setDevices({FakeWpdHost::iPhone("dev-1", "Anna's iPhone")});
        host.setScan(scan);
    }
    [[nodiscard]] int scans() const { return host.callCount(protocol::method::kScanMedia); }
    [[nodiscard]] int listings() const { return host.callCount(protocol::method::kListDevices); }
    [[nodiscard]] qsizetype refreshLines() const { return debugLines.filter(u"Device refresh: "_s).size(); }

    bool idle = true;
    int changes = 0;
    int founds = 0;
    QStringList debugLines;
    DeviceWatch watch{devices, [this](const QString &line) { debugLines << line; },
                      {.idle = [this] { return idle; }, .changed = [this] { ++changes; }, .found = [this] { ++founds; }},
                      {.eventSettle = 1ms, .lockedLook = 1ms}};
};

TEST_F(DeviceWatchTest, aBurstOfHotplugEventsSettlesIntoOneQuietSearch)
{
    await(watch.refresh());
    ASSERT_EQ(watch.findings().status, DeviceStatus::noDevice);
    changes = 0;
    founds = 0;

    // A phone comes up as several devices, each announced: nothing is asked of the host until the burst settles.
    connectPhone();
    const int listed = listings();
    const int scanned = scans();
    for (int i = 0; i < 4; ++i)
        watch.takeEvent({.kind = DeviceEventKind::added, .port = u"usb:001,007"_s});
    EXPECT_EQ(listings(), listed) << "looked at before the burst settled";
    ASSERT_TRUE(waitUntil([&] { return watch.findings().status == DeviceStatus::ready; }));
    EXPECT_EQ(scans(), scanned + 1);
    EXPECT_EQ(founds, 1);
    EXPECT_EQ(changes, 0) << "found quietly, without a search shown";
    EXPECT_EQ(debugLines.filter(u"Device event: added port=usb:001,007"_s).size(), 4);

    // During a transfer the events lead to no look: the search after it sees the phones as they are then.
    idle = false;
    host.setDevices({});
    watch.takeEvent({.kind = DeviceEventKind::removed, .port = u"usb:001,007"_s});
    const int busyListed = listings();
    QTest::qWait(20); // twenty times the settling
    EXPECT_EQ(listings(), busyListed);
    EXPECT_EQ(watch.findings().status, DeviceStatus::ready);

    idle = true;
    watch.takeEvent({.kind = DeviceEventKind::removed, .port = u"usb:001,007"_s});
    ASSERT_TRUE(waitUntil([&] { return watch.findings().status == DeviceStatus::noDevice; }));
    EXPECT_FALSE(watch.readyDevice());
}

TEST_F(DeviceWatchTest, aLockedPhoneIsLookedAtAgainAndAgainUntilItIsReady)
{
    watch.setHomeScreenShown(true);
    connectPhone({.status = protocol::kScanNoStorage});
    await(watch.refresh());
    ASSERT_TRUE(watch.findings().status.isLocked());
    ASSERT_EQ(founds, 1);
    const int changed = changes;

    // Looked at again after each look that found it locked, none of them telling anybody anything.
    const int before = scans();
    ASSERT_TRUE(waitUntil([&] { return scans() >= before + 3; }));
    EXPECT_EQ(founds, 1);
    EXPECT_EQ(changes, changed);
    EXPECT_EQ(refreshLines(), 1);

    connectPhone();
    ASSERT_TRUE(waitUntil([&] { return watch.findings().status == DeviceStatus::ready; }));
    EXPECT_EQ(founds, 2);
    EXPECT_EQ(changes, changed) << "turned ready without a search shown";
    EXPECT_EQ(refreshLines(), 2);
    const int ready = scans();
    QTest::qWait(20); // twenty times the time between looks
    EXPECT_EQ(scans(), ready) << "a ready phone is not looked at again";
}

TEST_F(DeviceWatchTest, noLockedPhoneIsLookedAtAgainWhileHiddenHeldOrTransferring)
{
    const struct {
        const char *what;
        protocol::WpdScanReport scan;
        bool shown;
        bool idle;
    } cases[] = {
        {"locked, the home screen hidden", {.status = protocol::kScanNoStorage}, false, true},
        {"held by another program", {.status = protocol::kScanBusy, .holder = protocol::WpdHolder{"process", "gphoto2", 4242, ""}}, true, true},
        {"locked, a transfer under way", {.status = protocol::kScanAccessDenied}, true, false},
    };
    for (const auto &c : cases) {
        watch.setHomeScreenShown(false);
        idle = c.idle;
        connectPhone(c.scan);
        await(watch.refresh());
        watch.setHomeScreenShown(c.shown);
        const int before = scans();
        QTest::qWait(20); // twenty times the time between looks
        EXPECT_EQ(scans(), before) << c.what;
    }
}

TEST_F(DeviceWatchTest, theGroupsAreListedOnceForEachSearchThatFindsThePhoneAnew)
{
    connectPhone({.photos = 2, .totalBytes = 12});
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "/DCIM/100APPLE", .size = 6, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o2", .name = "IMG_0001.MOV", .parentPath = "/DCIM/100APPLE", .size = 6, .date = "2024-03-15T09:30:12"}});
    await(watch.refresh());
    const DeviceInfo phone = *watch.readyDevice();
    const DeviceWatch::Units first = await(watch.groupsOf(phone));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1U) << "a live photo is one group";
    EXPECT_EQ(await(watch.groupsOf(phone)), first);
    EXPECT_EQ(host.callCount(protocol::method::kEnumerateMedia), 1);

    // A quiet look that finds the phone as it was keeps the listing; a search that shows it anew lists again.
    await(watch.poll());
    EXPECT_EQ(await(watch.groupsOf(phone)), first);
    await(watch.refresh());
    EXPECT_NE(await(watch.groupsOf(phone)), first);
    EXPECT_EQ(host.callCount(protocol::method::kEnumerateMedia), 2);
}

} // namespace
