/*
 * Checks method calls and event streams between the two ends of a MessengerLink, where a channel
 * on the host end talks to one of the same name on the app end. Messages and replies are never
 * delivered inside the sender's call, so each test first sends and then uses await or waitUntil
 * before it looks at the outcome. Some tests skip a channel and send or answer raw bytes under its
 * name, to produce messages that the channel classes would not send themselves.
 */
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "support/async_test.h"

#include <gtest/gtest.h>

using namespace tarvane::engine;
using tarvane::test::await;
using tarvane::test::waitUntil;

namespace {

class ChannelTest : public ::testing::Test
{
protected:
    // The link comes first because both channels take one of its ends when they are built. Members
    // are destroyed in reverse order, so it also outlives them.
    MessengerLink link;
    MethodChannel hostChannel{link.hostEnd(), "test/methods"};
    MethodChannel appChannel{link.appEnd(), "test/methods"};
};

} // namespace

TEST_F(ChannelTest, messagesAndRepliesAreNeverDeliveredInsideTheSendersCall)
{
    bool handled = false;
    bool replied = false;
    link.hostEnd().setMessageHandler("raw", [&](const ByteBuffer &, BinaryReply reply) {
        handled = true;
        // The reply is given while the handler is still running, and the check right after it
        // shows that the sender's callback has not run yet.
        reply({1});
        EXPECT_FALSE(replied) << "the reply must wait for the event loop";
    });
    link.appEnd().send("raw", {0}, [&](ByteBuffer bytes) {
        replied = true;
        EXPECT_EQ(bytes, ByteBuffer{1});
    });
    EXPECT_FALSE(handled);
    ASSERT_TRUE(waitUntil([&] { return replied; }));
}

TEST_F(ChannelTest, replySentAfterTheHandlerReturnedArrives)
{
    // The handler returns without an answer and the result lives on here. It is a shared_ptr only
    // as a holder; ownership moves over from the unique_ptr.
    std::shared_ptr<MethodResult> kept;
    hostChannel.setMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        EXPECT_EQ(call.method, "slow");
        kept = std::move(result);
    });
    auto task = appChannel.invokeMethod("slow", EncodableMap{{"id", "x"}});
    ASSERT_TRUE(waitUntil([&] { return kept != nullptr; }));
    kept->success(std::int64_t{42});
    EXPECT_EQ(await(std::move(task)), EncodableValue(std::int64_t{42}));
}

TEST_F(ChannelTest, errorFieldsArriveIntact)
{
    hostChannel.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) {
        // -2147024891 is 0x80070005 read as a signed 32-bit number. It is sent as 64 bits, and the
        // check on details expects that same width.
        result->error("wpd_error", "Open device failed (HRESULT 0x80070005)", std::int64_t{-2147024891});
    });
    try {
        await(appChannel.invokeMethod("enumerateMedia"));
        FAIL() << "expected a BridgeError";
    } catch (const BridgeError &error) {
        EXPECT_EQ(error.code(), "wpd_error");
        EXPECT_EQ(error.message(), "Open device failed (HRESULT 0x80070005)");
        EXPECT_EQ(error.details(), EncodableValue(std::int64_t{-2147024891}));
    }
}

TEST_F(ChannelTest, emptyReplySurfacesAsMissingImplementation)
{
    // Both an explicit not-implemented answer and a channel without handler give the empty reply.
    EXPECT_THROW(await(appChannel.invokeMethod("nobodyHome")), MissingImplementationError);
    hostChannel.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) { result->notImplemented(); });
    EXPECT_THROW(await(appChannel.invokeMethod("listDevices ")), MissingImplementationError);
}

TEST_F(ChannelTest, unregisteringStopsDelivery)
{
    int calls = 0;
    hostChannel.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        ++calls;
        result->success();
    });
    await(appChannel.invokeMethod("a"));
    // A null handler puts the channel back to having none, so the next call gets the empty reply
    // and the counter stays at 1.
    hostChannel.setMethodCallHandler(nullptr);
    EXPECT_THROW(await(appChannel.invokeMethod("a")), MissingImplementationError);
    EXPECT_EQ(calls, 1);
}

TEST_F(ChannelTest, malformedReplyBytesBecomeABridgeError)
{
    // The raw handler takes the channel's name and answers without the codec. 9 is not a known
    // envelope byte, and the caller must see that as a BridgeError rather than as a missing
    // implementation.
    link.hostEnd().setMessageHandler("test/methods", [](const ByteBuffer &, BinaryReply reply) { reply({9, 9}); });
    EXPECT_THROW(await(appChannel.invokeMethod("x")), BridgeError);
}

namespace {

// The handlers stand in for a host: listen stores the new sink in the fixture and cancel drops it.
// Tests send events through that sink and read the two counters to see which handler ran. The sink
// is null before the first listen has arrived and again after a cancel.
class EventChannelTest : public ::testing::Test
{
protected:
    EventChannelTest()
    {
        hostEvents.setStreamHandler(StreamHandler{
            [this](const EncodableValue &, std::unique_ptr<EventSink> newSink) -> std::optional<ErrorEnvelope> {
                ++listens;
                sink = std::move(newSink);
                return std::nullopt;
            },
            [this](const EncodableValue &) -> std::optional<ErrorEnvelope> {
                ++cancels;
                sink.reset();
                return std::nullopt;
            }});
    }

    MessengerLink link;
    EventChannel hostEvents{link.hostEnd(), "test/events"};
    EventChannel appEvents{link.appEnd(), "test/events"};
    std::unique_ptr<EventSink> sink;
    int listens = 0;
    int cancels = 0;
};

} // namespace

TEST_F(EventChannelTest, listenEventsInOrderThenCancel)
{
    std::vector<EncodableValue> received;
    auto subscription = appEvents.listen([&](const EncodableValue &event) { received.push_back(event); });
    // listen() returns before the host has handled it, so the sink must be waited for before it is
    // used.
    ASSERT_TRUE(waitUntil([&] { return sink != nullptr; }));
    for (std::int64_t i = 0; i < 5; ++i)
        sink->success(i);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 5; }));
    for (std::int64_t i = 0; i < 5; ++i)
        EXPECT_EQ(received[static_cast<std::size_t>(i)], EncodableValue(i));

    subscription->cancel();
    ASSERT_TRUE(waitUntil([&] { return cancels == 1; }));
    EXPECT_EQ(sink, nullptr);
}

TEST_F(EventChannelTest, secondListenReplacesTheFirstSink)
{
    auto first = appEvents.listen([](const EncodableValue &) {});
    ASSERT_TRUE(waitUntil([&] { return listens == 1; }));
    // This listen is encoded by hand and goes around appEvents, so the host gets a second one
    // while the first subscription is still held.
    link.appEnd().send("test/events", StandardMethodCodec::encodeMethodCall({"listen", {}}));
    ASSERT_TRUE(waitUntil([&] { return listens == 2; }));
    EXPECT_NE(sink, nullptr);
}

TEST_F(EventChannelTest, cancelWithoutSubscriptionIsRefusedBeforeTheHandler)
{
    std::optional<ReplyEnvelope> reply;
    // No listen came before this cancel. The host answers with an error envelope by itself and the
    // cancel handler is not called.
    link.appEnd().send("test/events", StandardMethodCodec::encodeMethodCall({"cancel", {}}), [&](ByteBuffer bytes) {
        auto decoded = StandardMethodCodec::decodeReply(bytes);
        ASSERT_TRUE(decoded.ok());
        reply = decoded.value();
    });
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->kind, ReplyEnvelope::Kind::Error);
    EXPECT_EQ(cancels, 0);
}

TEST_F(EventChannelTest, eventsAfterCancelAreNotDelivered)
{
    int received = 0;
    auto subscription = appEvents.listen([&](const EncodableValue &) { ++received; });
    ASSERT_TRUE(waitUntil([&] { return sink != nullptr; }));
    // A sink of its own on the same end and name, because the fixture's one is destroyed by the
    // cancel handler. It can send an event although the app has already cancelled.
    EventSink stale(link.hostEnd(), "test/events");
    subscription->cancel();
    stale.success(1);
    ASSERT_TRUE(waitUntil([&] { return cancels == 1; }));
    // The extra time gives a late event the chance to arrive; without it the zero below would
    // prove little.
    QTest::qWait(20);
    EXPECT_EQ(received, 0);
}
