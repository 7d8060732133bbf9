/*
 * Exercises WpdChannelHandler from the application side, with each device operation replaced by a
 * fake. A test puts its fakes into the fixture's operations, starts the handler, sends requests
 * over one end of a MessengerLink and polls an Answer until the reply has filled it. The fakes run
 * on detached worker threads, while WindowStandIn receives the events that make the handler drain
 * its replies. Gates hold a fake at a chosen point and signals report that it got there, so the
 * tests fix the interleaving instead of relying on timing. Replies and progress events share one
 * arrivals list, which is how their relative order is checked.
 */
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/bridge/wpd_channel_handler.h"
#include "protocol/bridge_protocol.h"
#include "support/async_test.h"
#include "tests/host/bridge/window_stand_in.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

using namespace tarvane::host;
using namespace tarvane::engine;
using namespace std::chrono_literals;
using tarvane::protocol::argumentMap;
using tarvane::protocol::WpdCopyResult;
using tarvane::protocol::WpdDeviceEntry;
using tarvane::protocol::WpdMediaListing;
using tarvane::protocol::WpdScanReport;
using tarvane::host::test::WindowStandIn;
using tarvane::test::waitUntil;
namespace wpd = tarvane::wpd;

namespace {

// Holds a fake device operation until the test lets it go; gives up after a bound so nothing hangs.
class Gate
{
public:
    // The flag stays set, so a gate opened before anyone waits lets later waiters straight
    // through, and opening it a second time changes nothing.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers both a spurious wakeup and a gate that was opened before the wait
        // began. The result is ignored: after 20 seconds the fake carries on as if the gate had
        // been opened.
        m_changed.wait_for(lock, 20s, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Something a worker thread sets and the main thread waits for.
class Signal
{
public:
    void raise() { m_raised = true; }
    bool raised() const { return m_raised; }

private:
    // Atomic because a worker writes it while the main thread polls it without a lock.
    std::atomic_bool m_raised = false;
};

// One request's outcome on the application side, filled when the reply arrives.
struct Answer {
    // Set for a value, an error and a not-implemented reply alike, and only after the matching
    // field is filled. A test therefore waits for this first and reads the other fields
    // afterwards.
    bool done = false;
    EncodableValue value;
    // Empty unless the reply was a BridgeError; in that case value keeps its default.
    std::optional<BridgeError> error;
    bool notImplemented = false;
};

// The parameters are taken by value so that the coroutine frame holds its own share of the answer
// and the arrivals list. A reply can then be stored even if the caller has already let go of its
// pointer.
QCoro::Task<> collect(QCoro::Task<EncodableValue> call, std::shared_ptr<Answer> answer,
                      std::shared_ptr<std::vector<std::string>> arrivals, std::string label)
{
    try {
        answer->value = co_await std::move(call);
    } catch (const BridgeError &error) {
        answer->error = error;
    } catch (const MissingImplementationError &) {
        answer->notImplemented = true;
    }
    answer->done = true;
    arrivals->push_back(std::move(label));
}

// Returns a marker instead of failing when the value is no map, lacks the key or holds another
// type. After an error reply, for example, asking for "status" gives "<missing status>", which
// then shows up in the failed comparison.
std::string text(const EncodableValue &map, const char *key)
{
    const auto *m = map.getIf<EncodableMap>();
    if (!m || !m->contains(key))
        return "<missing " + std::string(key) + ">";
    const auto *s = m->at(key).getIf<std::string>();
    return s ? *s : "<not a string>";
}

// The tests expect status 0 to be reported as "ok", 1 as "cancelled", 3 as "error" and 4 as
// "changed".
WpdCopyResult copyResult(std::int32_t status, std::int64_t bytes)
{
    return WpdCopyResult{.status = status, .bytesWritten = bytes, .hresult = 0, .error = {}};
}

// Holds both ends of the link, the fakes and the bookkeeping for worker threads. Fakes have to be
// in place before the handler is built, because that is when operations is handed over.
class WpdChannelHandlerTest : public ::testing::Test
{
protected:
    // Every operation fails the test unless the test replaces it.
    WpdChannelHandlerTest()
    {
        // A default fake records its name and returns an empty result, so the request is still
        // answered. The call comes to light where a test compares unexpectedCalls with the empty
        // string.
        operations.listDevices = [this](std::string &) { return unexpected<std::vector<WpdDeviceEntry>>("listDevices"); };
        operations.scanMedia = [this](const std::string &) { return unexpected<WpdScanReport>("scanMedia"); };
        operations.enumerateMedia = [this](const std::string &) { return unexpected<WpdMediaListing>("enumerateMedia"); };
        operations.copyObject = [this](const std::string &, const std::string &, const std::string &,
                                       const wpd::WpdProgressCallback &, const std::atomic_bool &, const std::function<void()> &) {
            return unexpected<WpdCopyResult>("copyObject");
        };
        operations.canDelete = [this](const std::string &, const std::string &) { return unexpected<int>("canDelete"); };
        operations.deleteObject = [this](const std::string &, const std::string &, const std::string &) {
            return unexpected<WpdCopyResult>("deleteObject");
        };
        operations.releaseDevice = [this](const std::string &) { return unexpected<tarvane::protocol::WpdReleaseResult>("releaseDevice"); };
        operations.getPreview = [this](const std::string &, const std::string &) {
            return unexpected<tarvane::protocol::WpdPreview>("getPreview");
        };
    }

    ~WpdChannelHandlerTest() override
    {
        // No worker may outlive the test that started it.
        for (auto &gate : gates)
            gate->open();
        // This wait runs in the destructor body, while the gates and the other members still
        // exist. The gates are opened first because a held worker would otherwise sit out its 20
        // second bound.
        EXPECT_TRUE(waitUntil([&] { return *running == 0; })) << "a worker thread did not finish";
    }

    // T{} gives a value-initialised result, for example 0 for canDelete and an empty listing for
    // enumerateMedia.
    template<typename T>
    T unexpected(const char *name)
    {
        unexpectedCalls += name;
        return T{};
    }

    // The fixture owns the gate so that its destructor can open it even when a failed assertion
    // ends the test early. Each gate is allocated separately, so references handed out earlier
    // stay valid when the vector grows.
    Gate &gate()
    {
        gates.push_back(std::make_unique<Gate>());
        return *gates.back();
    }

    // Builds the handler with a launcher that starts a real thread for each body and counts it in
    // running. Tests that need a failing launch build the handler themselves.
    void startHandler()
    {
        window->handler = std::make_unique<WpdChannelHandler>(
            link.hostEnd(), window.get(), operations, [running = running](std::function<void()> body) {
                // Counted before the thread exists, so running cannot read 0 between the launch
                // and the first instruction of the worker. It drops again only after body has
                // returned, so 0 means that no launched body is still at work.
                ++*running;
                std::thread([running, body = std::move(body)] {
                    body();
                    --*running;
                }).detach();
            });
    }

    // Sends the request and returns without waiting for the reply. The label is what collect adds
    // to arrivals; without one the method name is used, so requests for the same method need
    // labels to be told apart.
    std::shared_ptr<Answer> call(const std::string &method, EncodableValue arguments = {}, std::string label = {})
    {
        auto answer = std::make_shared<Answer>();
        // The returned task is dropped on purpose: a QCoro task starts at once and keeps running
        // without its handle, and the outcome reaches the test through the shared Answer.
        collect(appMethods.invokeMethod(method, std::move(arguments)), answer, arrivals, label.empty() ? method : label);
        return answer;
    }

    // Writes progress events into the same list as the replies, as "progress", the object id and
    // the whole event in debug form. One comparison of that list then checks content and order
    // together.
    void subscribe()
    {
        subscription = appEvents.listen([this](const EncodableValue &event) {
            arrivals->push_back("progress " + text(event, "objectId") + " " + toDebugString(event));
        });
    }

    // Declared first and therefore destroyed last, after the channels, the subscription and the
    // window's handler that were built on its two ends.
    MessengerLink link;
    MethodChannel appMethods{link.appEnd(), "tarvane/wpd"};
    EventChannel appEvents{link.appEnd(), "tarvane/wpd_events"};
    std::unique_ptr<EventSubscription> subscription;
    // Held by pointer so that a test can destroy the window, and the handler it owns, in the
    // middle of an operation.
    std::unique_ptr<WindowStandIn> window = std::make_unique<WindowStandIn>();
    WpdOperations operations;
    std::vector<std::unique_ptr<Gate>> gates;
    // Shared with each worker's closure, so the final decrement does not reach through the
    // fixture.
    std::shared_ptr<std::atomic_int> running = std::make_shared<std::atomic_int>(0);
    std::shared_ptr<std::vector<std::string>> arrivals = std::make_shared<std::vector<std::string>>();
    std::string unexpectedCalls;
};

} // namespace

// Two scans are held at separate gates and released in reverse order, so a reply that waited for
// the earlier request would leave b unanswered.
TEST_F(WpdChannelHandlerTest, repliesArriveInTheOrderTheOperationsFinish)
{
    Gate &first = gate();
    Gate &second = gate();
    operations.scanMedia = [&](const std::string &id) {
        (id == "first" ? first : second).wait();
        WpdScanReport report;
        report.status = id == "first" ? 0 : 2;
        // The id is sent back as the error text even with status 0, so the checks below can tell
        // that each reply reached the request it belongs to.
        report.error = id;
        return report;
    };
    startHandler();

    auto a = call("scanMedia", argumentMap({{"id", "first"}}), "first");
    auto b = call("scanMedia", argumentMap({{"id", "second"}}), "second");
    second.open();
    ASSERT_TRUE(waitUntil([&] { return b->done; }));
    // The first scan is still behind its gate here, so the second reply cannot have depended on
    // it.
    EXPECT_FALSE(a->done);
    first.open();
    ASSERT_TRUE(waitUntil([&] { return a->done; }));

    EXPECT_EQ(*arrivals, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(text(a->value, "error"), "first");
    EXPECT_EQ(text(a->value, "status"), "ok");
    EXPECT_EQ(text(b->value, "status"), "noStorage");
    EXPECT_EQ(unexpectedCalls, "");
}

// Runs a table of requests one at a time and compares each reply with the full expected value,
// then compares what the fakes received. The fakes return fixed records, so a difference points at
// how the handler reads arguments or encodes results.
TEST_F(WpdChannelHandlerTest, eachDeviceMethodRunsItsOperationOffTheMainThreadAndRepliesFromItsRecord)
{
    const auto mainThread = std::this_thread::get_id();
    std::mutex seenLock;
    std::vector<std::string> seen; // operation and its arguments, as the fakes received them
    // Called from worker threads, hence the lock. A call made on the main thread gets a suffix
    // that makes the final comparison of seen fail, so no separate thread check is needed.
    auto record = [&](std::string entry) {
        std::lock_guard lock(seenLock);
        if (std::this_thread::get_id() == mainThread)
            entry += " ON MAIN THREAD";
        seen.push_back(std::move(entry));
    };
    operations.listDevices = [&](std::string &) {
        record("list");
        return std::vector<WpdDeviceEntry>{{.id = "d1", .friendlyName = "Phone", .manufacturer = "M", .model = "X", .isApple = true}};
    };
    operations.enumerateMedia = [&](const std::string &id) {
        record("enumerate " + id);
        // An empty error marks this listing as successful. Its hresult and holder have no
        // counterpart in the expected reply; they matter only for failures.
        return WpdMediaListing{.items = {{.objectId = "o1", .name = "IMG_0001.HEIC", .parentPath = "DCIM", .size = 5, .date = ""}},
                               .error = {}, .hresult = 0, .unreadable = 2, .unreadablePaths = {"/Internal Storage/DCIM/101APPLE"},
                               .incompleteItems = {0}, .unreadableListed = {1},
                               .unreadableObjects = {"/Internal Storage/DCIM/101APPLE/IMG_0002.HEIC"}, .unreadableUnlisted = {true},
                               .holder = {}, .port = "usb:001,005", .library = "libgphoto2 2.5.30",
                               .otherFiles = {"/Internal Storage/DCIM/IMG_0001.XMP"}, .otherFilesCount = 3};
    };
    operations.canDelete = [&](const std::string &id, const std::string &objectId) {
        record("canDelete " + id + "/" + objectId);
        // Covers the values the reply has to tell apart: 1 becomes true, 0 and 2 become false, and
        // -1 becomes a null value, meaning no answer either way.
        return objectId == "yes" ? 1 : objectId == "no" ? 0 : objectId == "two" ? 2 : -1;
    };
    operations.deleteObject = [&](const std::string &id, const std::string &objectId, const std::string &objectStamp) {
        record("delete [" + id + "][" + objectId + "][" + objectStamp + "]");
        // The status depends on the stamp, so the reply shows whether it arrived: status 3 without
        // one is expected as "error", and status 4 with one as "changed".
        return objectStamp.empty() ? copyResult(3, 0) : copyResult(4, 0);
    };
    operations.releaseDevice = [&](const std::string &id) {
        record("release " + id);
        // A holder adds holder, holderProgram and holderPid to the reply, here "process",
        // "gphoto2" and 4242. Its empty last field adds no key, and the default result is reported
        // with nothing but "ok".
        return id == "held" ? tarvane::protocol::WpdReleaseResult{.status = 5, .holder = {{"process", "gphoto2", 4242, ""}}}
                            : tarvane::protocol::WpdReleaseResult{};
    };
    const EncodableBytes picture{0xff, 0xd8, 0xff, 0xd9};
    operations.getPreview = [&](const std::string &id, const std::string &objectId) {
        record("preview " + id + "/" + objectId);
        // Without a picture the reply is expected to hold the status alone, with no empty picture,
        // format or size keys.
        if (objectId == "movie")
            return tarvane::protocol::WpdPreview{.status = tarvane::protocol::kPreviewNone};
        return tarvane::protocol::WpdPreview{.picture = picture, .format = "jpeg", .width = 160, .height = 120};
    };
    startHandler();

    struct Case {
        std::string method;
        EncodableValue arguments;
        EncodableValue expected;
    };
    // The media items are expected as one list per field, not as a list of maps: index 0 of
    // objectId, name, parentPath, size and date together describes the one item. The index lists,
    // such as incompleteItems, refer to those positions.
    const std::vector<Case> cases = {
        {"listDevices", {}, EncodableList{EncodableMap{{"id", "d1"}, {"friendlyName", "Phone"}, {"manufacturer", "M"}, {"model", "X"}, {"isApple", true}}}},
        {"enumerateMedia", argumentMap({{"id", "d1"}}),
         EncodableMap{{"items", EncodableMap{{"objectId", EncodableList{"o1"}}, {"name", EncodableList{"IMG_0001.HEIC"}}, {"parentPath", EncodableList{"DCIM"}},
                                             {"size", EncodableList{std::int64_t{5}}}, {"date", EncodableList{""}}}},
                      {"unreadable", std::int64_t{2}}, {"unreadablePaths", EncodableList{"/Internal Storage/DCIM/101APPLE"}},
                      {"incompleteItems", EncodableList{std::int64_t{0}}}, {"unreadableListed", EncodableList{std::int64_t{1}}},
                      {"unreadableObjects", EncodableList{"/Internal Storage/DCIM/101APPLE/IMG_0002.HEIC"}},
                      {"unreadableUnlisted", EncodableList{true}}, {"port", "usb:001,005"}, {"library", "libgphoto2 2.5.30"},
                      {"otherFiles", EncodableList{"/Internal Storage/DCIM/IMG_0001.XMP"}}, {"otherFilesCount", std::int64_t{3}}}},
        {"canDelete", argumentMap({{"id", "d1"}, {"objectId", "yes"}}), true},
        {"canDelete", argumentMap({{"id", "d1"}, {"objectId", "no"}}), false},
        {"canDelete", argumentMap({{"id", "d1"}, {"objectId", "two"}}), false},
        {"canDelete", argumentMap({{"id", "d1"}, {"objectId", "unknown"}}), EncodableValue()},
        // Without arguments nothing is rejected: the operation runs with empty identifiers.
        {"canDelete", {}, EncodableValue()},
        {"deleteObject", {}, EncodableMap{{"status", "error"}, {"bytesWritten", std::int64_t{0}}, {"hresult", std::int64_t{0}}, {"error", ""}}},
        {"deleteObject", argumentMap({{"id", "d1"}, {"objectId", "o1"}, {"objectStamp", "size=5;created=;modified="}}),
         EncodableMap{{"status", "changed"}, {"bytesWritten", std::int64_t{0}}, {"hresult", std::int64_t{0}}, {"error", ""}}},
        {"releaseDevice", argumentMap({{"id", "d1"}}), EncodableMap{{"status", "ok"}}},
        {"releaseDevice", argumentMap({{"id", "held"}}),
         EncodableMap{{"status", "busy"}, {"holder", "process"}, {"holderProgram", "gphoto2"}, {"holderPid", std::int64_t{4242}}}},
        {"getPreview", argumentMap({{"id", "d1"}, {"objectId", "o1"}}),
         EncodableMap{{"status", "ok"}, {"picture", picture}, {"format", "jpeg"}, {"width", std::int64_t{160}}, {"height", std::int64_t{120}}}},
        {"getPreview", argumentMap({{"id", "d1"}, {"objectId", "movie"}}), EncodableMap{{"status", "none"}}},
    };
    for (const auto &c : cases) {
        auto answer = call(c.method, c.arguments);
        // Waiting for each reply before the next request keeps the order of seen fixed, although
        // every operation runs on a thread of its own.
        ASSERT_TRUE(waitUntil([&] { return answer->done; })) << c.method;
        // The streamed text is evaluated only when the check fails, which is exactly when error
        // holds a value to dereference.
        EXPECT_FALSE(answer->error) << c.method << ": " << answer->error->what();
        EXPECT_EQ(answer->value, c.expected) << c.method << " " << toDebugString(c.arguments) << " replied " << toDebugString(answer->value);
    }
    // The entries "canDelete /" and "delete [][][]" come from the two requests without arguments
    // and show that the identifiers arrived as empty strings.
    EXPECT_EQ(seen, (std::vector<std::string>{"list", "enumerate d1", "canDelete d1/yes", "canDelete d1/no", "canDelete d1/two",
                                              "canDelete d1/unknown", "canDelete /", "delete [][][]",
                                              "delete [d1][o1][size=5;created=;modified=]", "release d1", "release held",
                                              "preview d1/o1", "preview d1/movie"}));
    EXPECT_EQ(unexpectedCalls, "");
}

// A failed listing has to arrive as an error and not as an empty list. The two operations report
// failure differently: listDevices through its output parameter, enumerateMedia through fields of
// its result.
TEST_F(WpdChannelHandlerTest, failedListingsBecomeWpdErrorsWithTheDeviceLayersText)
{
    operations.listDevices = [](std::string &error) {
        error = "Create device manager failed (HRESULT 0x80004005)";
        return std::vector<WpdDeviceEntry>{};
    };
    operations.enumerateMedia = [](const std::string &id) {
        if (id == "held")
            return WpdMediaListing{.error = "the device is in use by another program",
                                   .hresult = static_cast<std::int32_t>(0x800700AA), .holder = {{"unknown", "", 0, ""}}};
        return WpdMediaListing{.items = {}, .error = "Open device failed (HRESULT 0x80070005)", .hresult = static_cast<std::int32_t>(0x80070005)};
    };
    startHandler();

    auto list = call("listDevices");
    auto media = call("enumerateMedia", argumentMap({{"id", "d1"}}));
    auto held = call("enumerateMedia", argumentMap({{"id", "held"}}));
    // The three requests run on separate workers and may finish in any order, so they are awaited
    // together and checked one by one.
    ASSERT_TRUE(waitUntil([&] { return list->done && media->done && held->done; }));
    ASSERT_TRUE(list->error && media->error);
    EXPECT_EQ(list->error->code(), "wpd_error");
    EXPECT_EQ(list->error->message(), "Create device manager failed (HRESULT 0x80004005)");
    // The listDevices fake has only a text to report, so no number is expected in the details.
    EXPECT_EQ(list->error->details(), EncodableValue());
    EXPECT_EQ(media->error->code(), "wpd_error");
    EXPECT_EQ(media->error->message(), "Open device failed (HRESULT 0x80070005)");
    // The HRESULT is carried as a signed 32-bit number: 0x80070005 is 2147942405 unsigned, and
    // subtracting 4294967296 gives -2147024891. Without a holder the details are this bare number;
    // with one they become a map.
    EXPECT_EQ(media->error->details(), EncodableValue(std::int64_t{-2147024891}));
    // A device another program holds is named in words, and the details say who holds it.
    ASSERT_TRUE(held->error);
    EXPECT_EQ(held->error->message(), "the device is in use by another program");
    EXPECT_EQ(held->error->details(), (EncodableValue(EncodableMap{{"hresult", std::int64_t{-2147024726}}, {"holder", "unknown"}})));
}

// Sends a cancel while a copy is held, then a series of malformed requests, and lets the held copy
// read the flag only at the end.
TEST_F(WpdChannelHandlerTest, badArgumentsAreRejectedAtOnceWithoutTouchingTheCancelFlag)
{
    // A copy is running when "cancel" arrives; malformed copies after it must not clear that cancel.
    Gate &copyMayLook = gate();
    Signal copyStarted;
    operations.copyObject = [&](const std::string &, const std::string &objectId, const std::string &,
                                const wpd::WpdProgressCallback &, const std::atomic_bool &cancel, const std::function<void()> &) {
        if (objectId == "running") {
            copyStarted.raise();
            copyMayLook.wait();
        }
        // The flag is read after the gate has opened, so the status shows its state once all
        // malformed requests are answered. Had one of them cleared it, this copy would end as
        // "ok".
        return copyResult(cancel ? 1 : 0, 0);
    };
    startHandler();
    auto running = call("copyObject", argumentMap({{"id", "d"}, {"objectId", "running"}, {"tempPath", "/tmp/x"}}));
    // The cancel must find a copy that is already running, so it is sent only once the fake has
    // been entered.
    ASSERT_TRUE(waitUntil([&] { return copyStarted.raised(); }));
    auto cancel = call("cancel");
    ASSERT_TRUE(waitUntil([&] { return cancel->done; }));

    const EncodableValue notAMap = EncodableList{"d1"};
    const EncodableValue integerId = EncodableMap{{"id", std::int64_t{7}}};
    struct Case {
        const char *method;
        EncodableValue arguments;
        const char *message;
    };
    // The table covers missing arguments, a list in place of a map, a missing key, an empty string
    // and a value of the wrong type. Methods that accept empty identifiers, such as canDelete, are
    // not part of it.
    const std::vector<Case> cases = {
        {"scanMedia", {}, "scanMedia requires a device id"},
        {"scanMedia", integerId, "scanMedia requires a device id"},
        {"scanMedia", argumentMap({{"id", ""}}), "scanMedia requires a device id"},
        {"enumerateMedia", notAMap, "enumerateMedia requires a device id"},
        {"copyObject", argumentMap({{"id", "d"}, {"objectId", "o"}, {"tempPath", ""}}), "copyObject requires id, objectId and tempPath"},
        {"copyObject", argumentMap({{"id", "d"}, {"tempPath", "/tmp/x"}}), "copyObject requires id, objectId and tempPath"},
        {"copyObject", EncodableMap{{"id", "d"}, {"objectId", "o"}, {"tempPath", std::int64_t{1}}}, "copyObject requires id, objectId and tempPath"},
        {"copyObject", {}, "copyObject requires id, objectId and tempPath"},
        {"releaseDevice", {}, "releaseDevice requires a device id"},
        {"releaseDevice", integerId, "releaseDevice requires a device id"},
        {"getPreview", argumentMap({{"id", "d"}}), "getPreview requires id and objectId"},
        {"getPreview", argumentMap({{"objectId", "o"}}), "getPreview requires id and objectId"},
        {"getPreview", EncodableMap{{"id", "d"}, {"objectId", std::int64_t{3}}}, "getPreview requires id and objectId"},
    };
    for (const auto &c : cases) {
        auto answer = call(c.method, c.arguments);
        ASSERT_TRUE(waitUntil([&] { return answer->done; }));
        ASSERT_TRUE(answer->error) << c.method << " " << toDebugString(c.arguments);
        EXPECT_EQ(answer->error->code(), "bad_args");
        EXPECT_EQ(answer->error->message(), c.message);
        EXPECT_EQ(answer->error->details(), EncodableValue());
    }
    // The local answer named running hides the fixture's counter, hence this->. The one worker
    // counted is the copy still held at its gate.
    EXPECT_EQ(*this->running, 1) << "a rejected request must start no worker";

    copyMayLook.open();
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_EQ(text(running->value, "status"), "cancelled");

    // The next accepted copy clears the old cancel before it starts.
    auto next = call("copyObject", argumentMap({{"id", "d"}, {"objectId", "next"}, {"tempPath", "/tmp/y"}}));
    ASSERT_TRUE(waitUntil([&] { return next->done; }));
    EXPECT_EQ(text(next->value, "status"), "ok");
    EXPECT_EQ(unexpectedCalls, "");
}

// Names must match exactly: a stray space, different case or a shortened form is not accepted. The
// arguments would satisfy a copy, so only the name can be the reason for the refusal.
TEST_F(WpdChannelHandlerTest, unknownAndNearMissNamesGetTheNotImplementedReply)
{
    startHandler();
    for (const char *name : {"listDevices ", "ListDevices", "listdevices", " cancel", "Cancel", "copyobject", "", "delete"}) {
        auto answer = call(name, argumentMap({{"id", "d"}, {"objectId", "o"}, {"tempPath", "/tmp/x"}}));
        ASSERT_TRUE(waitUntil([&] { return answer->done; })) << "'" << name << "'";
        EXPECT_TRUE(answer->notImplemented) << "'" << name << "'";
    }
    EXPECT_EQ(unexpectedCalls, "");
    // No worker was launched for any of these names, so they were turned away before any operation
    // was chosen.
    EXPECT_EQ(*running, 0);
}

// The copy reports progress, sees the cancel and is then held before it returns. This separates
// the reply to the cancel from the end of the copy.
TEST_F(WpdChannelHandlerTest, cancelDuringACopyRepliesAtOnceAndTheCopyEndsCancelledAfterItsEarlierProgress)
{
    Signal measured;
    Signal sawCancel;
    Gate &mayReturn = gate();
    operations.copyObject = [&](const std::string &, const std::string &, const std::string &,
                                const wpd::WpdProgressCallback &progress, const std::atomic_bool &cancel, const std::function<void()> &) {
        progress(4096, 10000);
        measured.raise();
        // Polls the flag as a long copy would, with a bound of 20000 steps of at least 1 ms,
        // roughly 20 seconds, so a cancel that never arrives fails the test instead of hanging it.
        for (int i = 0; i < 20000 && !cancel; ++i)
            std::this_thread::sleep_for(1ms);
        if (cancel)
            sawCancel.raise();
        // Keeps the copy from returning until the test has checked that the cancel was answered
        // first; without it that check would race with the worker.
        mayReturn.wait();
        return copyResult(cancel ? 1 : 0, 4096);
    };
    startHandler();
    subscribe();

    auto copy = call("copyObject", argumentMap({{"id", "d"}, {"objectId", "o7"}, {"tempPath", "/tmp/o7.partial"}}));
    // Raised only after the progress call has returned, so the measurement is handed over before
    // the cancel is sent.
    ASSERT_TRUE(waitUntil([&] { return measured.raised(); }));
    auto cancel = call("cancel");
    ASSERT_TRUE(waitUntil([&] { return cancel->done; }));
    EXPECT_EQ(cancel->value, EncodableValue());
    EXPECT_FALSE(copy->done) << "the copy is still running when the cancel is answered";
    ASSERT_TRUE(waitUntil([&] { return sawCancel.raised(); }));
    mayReturn.open();
    ASSERT_TRUE(waitUntil([&] { return copy->done; }));

    EXPECT_EQ(text(copy->value, "status"), "cancelled");
    // The prefix "progress o7" is added by subscribe; the rest is the event in debug form, with
    // 4096 bytes done out of 10000.
    const std::string progress = R"(progress o7 {"bytes": 4096, "objectId": "o7", "total": 10000})";
    EXPECT_EQ(*arrivals, (std::vector<std::string>{progress, "cancel", "copyObject"}));
}

// Progress is reported only after the host has handled the end of the subscription. The events
// must vanish, while the reply, which does not depend on the subscription, still arrives.
TEST_F(WpdChannelHandlerTest, progressMeasuredAfterTheSubscriptionEndedIsDroppedButTheReplyArrives)
{
    Gate &mayReport = gate();
    operations.copyObject = [&](const std::string &, const std::string &, const std::string &,
                                const wpd::WpdProgressCallback &progress, const std::atomic_bool &, const std::function<void()> &) {
        mayReport.wait();
        progress(100, 200);
        progress(200, 200);
        return copyResult(0, 200);
    };
    startHandler();
    subscribe();
    auto copy = call("copyObject", argumentMap({{"id", "d"}, {"objectId", "o1"}, {"tempPath", "/tmp/o1"}}));
    subscription->cancel();
    // Listen on the wire itself: anything the host still sends on the event channel is recorded.
    link.appEnd().setMessageHandler("tarvane/wpd_events", [this](const ByteBuffer &, BinaryReply reply) {
        arrivals->push_back("event after cancel");
        // Each message is answered, so a sender waiting for a reply on this channel would not be
        // left pending.
        reply({});
    });
    // A request sent after the cancel is handled after it, so its reply proves the cancel reached the host.
    auto probe = call("ping");
    // Any kind of reply will do here, since collect sets done for a value, an error and a
    // not-implemented answer alike.
    ASSERT_TRUE(waitUntil([&] { return probe->done; }));

    mayReport.open();
    ASSERT_TRUE(waitUntil([&] { return copy->done; }));
    EXPECT_EQ(text(copy->value, "status"), "ok");
    // Neither a "progress" entry nor "event after cancel" may appear, although the fake reported
    // twice after the gate opened.
    EXPECT_EQ(*arrivals, (std::vector<std::string>{"ping", "copyObject"}));
}

// The handler is destroyed while its worker is inside the operation. The worker must still be able
// to report progress and return, with nothing reaching the application.
TEST_F(WpdChannelHandlerTest, closingTheWindowWhileACopyRunsSendsNothingMoreAndFailsNothing)
{
    Signal started;
    Signal returned;
    Gate &mayFinish = gate();
    operations.copyObject = [&](const std::string &, const std::string &, const std::string &,
                                const wpd::WpdProgressCallback &progress, const std::atomic_bool &, const std::function<void()> &) {
        started.raise();
        mayFinish.wait();
        progress(10, 10);
        returned.raise();
        return copyResult(0, 10);
    };
    startHandler();
    subscribe();
    auto copy = call("copyObject", argumentMap({{"id", "d"}, {"objectId", "o1"}, {"tempPath", "/tmp/o1"}}));
    ASSERT_TRUE(waitUntil([&] { return started.raised(); }));

    // Destroys the handler along with the window. It must not wait for the worker: the gate opens
    // only on the next statement, so a join here would stall until the gate gave up.
    window.reset();
    mayFinish.open();
    // The signal only shows that the progress call returned; the counter reaching 0 shows that the
    // handler's own work after the operation has ended too.
    ASSERT_TRUE(waitUntil([&] { return returned.raised() && *running == 0; }));
    // Delivers whatever the worker may have posted, so that a stray reply would show up before the
    // checks below instead of going unnoticed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    EXPECT_FALSE(copy->done);
    EXPECT_TRUE(arrivals->empty());
    // The channel is unregistered with the handler: a new request finds nobody to answer it.
    auto late = call("listDevices");
    ASSERT_TRUE(waitUntil([&] { return late->done; }));
    EXPECT_TRUE(late->notImplemented);
}

// The launcher throws the error std::thread raises when the system cannot create a thread. The
// request must then be answered from the sending side, as no worker exists to do it.
TEST_F(WpdChannelHandlerTest, aWorkerThatCannotStartIsAnsweredAtOnceWithThreadError)
{
    window->handler = std::make_unique<WpdChannelHandler>(link.hostEnd(), window.get(), operations, [](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    auto answer = call("scanMedia", argumentMap({{"id", "d"}}));
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->code(), "thread_error");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The rest is the system's own error text, which differs between platforms.
    EXPECT_EQ(answer->error->message()->rfind("Could not start a worker thread for scanMedia: ", 0), 0u) << *answer->error->message();
    EXPECT_EQ(unexpectedCalls, "");
}

// An exception that left the thread function would end the process through std::terminate, so it
// has to be turned into an error reply inside the worker.
TEST_F(WpdChannelHandlerTest, anOperationThatThrowsIsStillAnswered)
{
    operations.scanMedia = [](const std::string &) -> WpdScanReport { throw std::runtime_error("out of handles"); };
    startHandler();
    auto answer = call("scanMedia", argumentMap({{"id", "d"}}));
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->code(), "wpd_error");
    EXPECT_EQ(answer->error->message(), "scanMedia failed: out of handles");
}

// Four copies for one device are requested together while the first is held. The fake records the
// order of the starts and how many copies were ever inside it at the same time.
TEST_F(WpdChannelHandlerTest, copiesAskedForWhileOneRunsWaitTheirTurnInTheOrderAsked)
{
    std::mutex lock;
    std::vector<std::string> started;
    int runningCopies = 0;
    int mostAtOnce = 0;
    Gate &firstMayEnd = gate();
    operations.copyObject = [&](const std::string &, const std::string &objectId, const std::string &,
                                const wpd::WpdProgressCallback &, const std::atomic_bool &, const std::function<void()> &) {
        {
            const std::lock_guard guard(lock);
            started.push_back(objectId);
            // The count goes up before it is compared, so an overlap is caught on entry: a copy
            // entering while o1 is held would raise runningCopies to 2 and leave mostAtOnce at 2.
            mostAtOnce = std::max(mostAtOnce, ++runningCopies);
        }
        if (objectId == "o1")
            firstMayEnd.wait();
        else
            std::this_thread::sleep_for(5ms); // long enough for an out-of-turn copy to overlap
        const std::lock_guard guard(lock);
        --runningCopies;
        return copyResult(0, 1);
    };
    startHandler();

    std::vector<std::shared_ptr<Answer>> answers;
    for (const char *object : {"o1", "o2", "o3", "o4"})
        answers.push_back(call("copyObject", argumentMap({{"id", "dev"}, {"objectId", object}, {"tempPath", "/tmp/x"}}), object));
    // The delay below should start only once the first copy is inside the fake; the lock is needed
    // because workers append to started.
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard guard(lock);
        return !started.empty();
    }));
    // That nothing more has started cannot be waited for as an event, so a short fixed pause gives
    // an out-of-turn copy the chance to show itself.
    QTest::qWait(30); // every request has arrived by now
    {
        const std::lock_guard guard(lock);
        EXPECT_EQ(started, std::vector<std::string>{"o1"}) << "later copies start only once the first has ended";
    }
    firstMayEnd.open();
    ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(answers, [](const auto &a) { return a->done; }); }));
    // Read without the lock because all four answers are in, so no fake is still writing to the
    // list.
    EXPECT_EQ(started, (std::vector<std::string>{"o1", "o2", "o3", "o4"}));
    // Each reply is posted after its copy hands the device on, so a worker descheduled in between (seen under
    // AddressSanitizer) lets the next copy's reply arrive first: the order of the replies is not the promise.
    std::vector<std::string> answered = *arrivals;
    std::ranges::sort(answered);
    EXPECT_EQ(answered, (std::vector<std::string>{"o1", "o2", "o3", "o4"}));
    EXPECT_EQ(mostAtOnce, 1);
}

// The first launch is refused and the second works. A refused copy that kept its turn would leave
// the next one waiting for good.
TEST_F(WpdChannelHandlerTest, aCopyWhoseWorkerCannotStartDoesNotHoldUpTheNext)
{
    bool failNextLaunch = true;
    operations.copyObject = [](const std::string &, const std::string &, const std::string &,
                               const wpd::WpdProgressCallback &, const std::atomic_bool &, const std::function<void()> &) { return copyResult(0, 1); };
    window->handler = std::make_unique<WpdChannelHandler>(
        link.hostEnd(), window.get(), operations, [&, running = running](std::function<void()> body) {
            // The exchange returns true once and false from then on, so just the first launch
            // fails. It throws before running is raised; otherwise the count would never come back
            // to 0 and the fixture's destructor would wait in vain.
            if (std::exchange(failNextLaunch, false))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++*running;
            std::thread([running, body = std::move(body)] {
                body();
                --*running;
            }).detach();
        });

    auto refused = call("copyObject", argumentMap({{"id", "dev"}, {"objectId", "o1"}, {"tempPath", "/tmp/x"}}));
    // Sent without waiting for the refusal, so that this copy can be queued behind the one that
    // fails.
    auto next = call("copyObject", argumentMap({{"id", "dev"}, {"objectId", "o2"}, {"tempPath", "/tmp/y"}}));
    ASSERT_TRUE(waitUntil([&] { return refused->done && next->done; }));
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->code(), "thread_error");
    EXPECT_EQ(text(next->value, "status"), "ok");
}
