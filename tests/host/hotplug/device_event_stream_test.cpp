// The host's device stream over the real messenger and codec: what it says of the system's hot-plug monitor,
// and the simulated phones' folders coming and going.
#include "host/hotplug/device_event_stream.h"

#include "engine/binary_messenger.h"
#include "protocol/bridge_protocol.h"
#include "support/async_test.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

using namespace tarvane;
using namespace Qt::StringLiterals;
using engine::EncodableValue;
using host::DeviceEventStream;
using host::UdevMonitor;
using test::waitUntil;

namespace {

// The application's end: every event the stream sends, in order.
struct Listener {
    explicit Listener(engine::BinaryMessenger &appEnd)
        : channel(appEnd, std::string(protocol::kDeviceEventChannel))
        , subscription(channel.listen([this](const EncodableValue &event) { events.push_back(event); }))
    {
    }
    // Members are initialised in this order, whatever the constructor's list says: the channel
    // must exist before listen() is called on it, and the vector before the callback can push into
    // it. Destruction runs backwards, so the subscription goes first, while both are still there.
    engine::EventChannel channel;
    std::vector<EncodableValue> events;
    std::unique_ptr<engine::EventSubscription> subscription;
};

} // namespace

// Passes with or without a udev daemon: the expected source is worked out from the machine itself.
TEST(DeviceEventStreamTest, theRealMonitorOpensOnThisMachineOrTheStreamSaysItDoesNot)
{
    engine::MessengerLink link;
    DeviceEventStream stream(link.hostEnd());
    Listener app(link.appEnd());
    ASSERT_TRUE(waitUntil([&] { return !app.events.empty(); }));

    // F_OK asks only whether the control path exists, not whether it may be read or written.
    const bool daemon = ::access(UdevMonitor::kDaemonControl, F_OK) == 0;
    const std::string_view expected = daemon ? protocol::device_event::kSourceUdev : protocol::device_event::kSourceNone;
    EXPECT_EQ(stream.source(), expected) << stream.monitorFailure();
    EXPECT_EQ(app.events.front(), protocol::monitorEventMap(expected));
    // The reason given must name the missing control path.
    if (!daemon) {
        EXPECT_NE(stream.monitorFailure().find(UdevMonitor::kDaemonControl), std::string::npos) << stream.monitorFailure();
    }
    std::printf("udev monitor on this machine: %s%s\n", std::string(stream.source()).c_str(),
                daemon ? "" : (" (" + stream.monitorFailure() + ")").c_str());
}

TEST(DeviceEventStreamTest, withoutUdevItSaysSoOnceAndStillTellsOfSimulatedFoldersComingAndGoing)
{
    QTemporaryDir root;
    const QString phone = root.filePath(u"phone"_s);
    const QString already = root.filePath(u"already"_s);
    // Made before the stream is built, so that it counts as present from the start.
    ASSERT_TRUE(QDir().mkpath(already));
    engine::MessengerLink link;
    // Nothing creates this control path in the fresh temporary directory, so the result is the
    // same on a machine that runs udev.
    DeviceEventStream stream(link.hostEnd(), root.filePath(u"no-udev-control"_s).toStdString(),
                             {phone.toStdString(), already.toStdString()});
    Listener app(link.appEnd());

    using Kind = protocol::HotplugEvent::Kind;
    const auto simulated = [](Kind kind, const QString &folder) {
        return protocol::hotplugEventMap({.kind = kind, .port = "simulated:" + folder.toStdString()});
    };
    ASSERT_TRUE(waitUntil([&] { return !app.events.empty(); }));
    // Comparing the whole vector also fails on an extra event, which a look at the first one alone
    // would miss.
    EXPECT_EQ(app.events, std::vector{protocol::monitorEventMap(protocol::device_event::kSourceNone)})
        << "the monitor is named first, and the folder already there is not announced";

    ASSERT_TRUE(QDir().mkpath(phone));
    ASSERT_TRUE(waitUntil([&] { return app.events.size() == 2; }));
    EXPECT_EQ(app.events.back(), simulated(Kind::added, phone));

    ASSERT_TRUE(QDir(phone).removeRecursively());
    ASSERT_TRUE(QDir(already).removeRecursively());
    // Four in all: the source, one added, two removed. The removals are expected in the order of
    // deletion, which is also the order the folders were given to the stream.
    ASSERT_TRUE(waitUntil([&] { return app.events.size() == 4; }));
    EXPECT_EQ(app.events[2], simulated(Kind::removed, phone));
    EXPECT_EQ(app.events[3], simulated(Kind::removed, already));
}
