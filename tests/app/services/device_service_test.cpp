/*
 * Runs the device reads of the service, and the channel beneath it, against a scripted host, so
 * that requests and replies cross the real messenger and codec. A test first tells the host what
 * to reply, then awaits a call, and checks the record that comes back and often the arguments the
 * host noted. A scripted answer stays in force for its method until it is replaced, so the order
 * of scripting and calling matters. Device lists, scans and listings go through the service, which
 * turns bridge errors into access failures in some calls; copies, deletions and progress are asked
 * of the channel directly.
 */
#include "app/models/device_access_exception.h"
#include "app/services/device_client/reply_reading.h"
#include "app/services/device_service.h"
#include "app/services/wpd_channel.h"
#include "protocol/bridge_protocol.h"
#include "support/async_test.h"
#include "tests/app/support/fake_wpd_host.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvane;
using namespace tarvane::app;
using namespace Qt::StringLiterals;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using test::await;
using test::FakeWpdHost;
using test::waitUntil;
using Answer = FakeWpdHost::Answer;

namespace {

// The application side and a scripted host, joined by the real messenger and codec.
class DeviceClientTest : public ::testing::Test
{
protected:
    // Declaration order is construction order: the host and the channel need the link's ends, and
    // the service needs the channel. Reordering these members would use one before it is built.
    engine::MessengerLink link;
    FakeWpdHost host{link.hostEnd()};
    WpdChannel channel{link.appEnd()};
    DeviceService devices{channel};

    // Its id, "dev-1", is the one the tests expect to find in the arguments the host has noted.
    const DeviceInfo phone{u"dev-1"_s, u"Test iPhone"_s, true};
};

protocol::WpdDeviceEntry camera(std::string id)
{
    // Marked as not Apple, so it serves as the entry that a search for an Apple device has to pass
    // over.
    return {.id = std::move(id), .friendlyName = "Camera", .manufacturer = "Other", .model = "X", .isApple = false};
}

// The message a task failed with as a DeviceAccessException, or a note that it did not.
template<typename T>
QString accessFailureOf(QCoro::Task<T> task)
{
    // The task is moved into the wait, since a QCoro task cannot be copied. Other exceptions are
    // let through and fail the test, so a malformed reply cannot be mistaken for an access
    // failure; a task that succeeds gives the note, which equals no expected message.
    try {
        await(std::move(task));
    } catch (const DeviceAccessException &failure) {
        return failure.message();
    }
    return u"<no DeviceAccessException>"_s;
}

} // namespace

TEST_F(DeviceClientTest, findAppleDeviceTakesTheFirstAppleDeviceInHostOrder)
{
    // The camera comes first and a second iPhone last, so neither taking the first entry nor
    // keeping the last match would give "a1".
    host.setDevices({camera("c1"), FakeWpdHost::iPhone("a1", "First"), FakeWpdHost::iPhone("a2", "Second")});
    EXPECT_EQ(await(devices.findAppleDevice()), DeviceInfo(u"a1"_s, u"First"_s, true, u"iPhone"_s));

    // The full list keeps the camera and the host's order, and the model sent by the host ends up
    // in the record.
    const auto all = await(devices.listDevices());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], DeviceInfo(u"c1"_s, u"Camera"_s, false, u"X"_s));

    host.setDevices({camera("c1")});
    EXPECT_EQ(await(devices.findAppleDevice()), std::nullopt);
    host.setDevices({});
    EXPECT_EQ(await(devices.findAppleDevice()), std::nullopt) << "no device is not a failure";
    // An absent answer is no value at all, which differs from the empty list sent just before, yet
    // both read as no devices.
    host.answer(protocol::method::kListDevices, Answer::absent());
    EXPECT_TRUE(await(devices.listDevices()).empty()) << "an absent list is an empty list";
}

TEST_F(DeviceClientTest, bridgeErrorsBecomeAccessFailuresWithMessageOrCode)
{
    using protocol::method::kEnumerateMedia;
    using protocol::method::kListDevices;
    using protocol::method::kScanMedia;

    // One answer serves both calls below. The search turns the bridge error into an access failure
    // and prefers its message to its code, while the plain list lets the same error through
    // unchanged.
    host.answer(kListDevices, Answer::error("wpd_error", "Device manager unavailable (HRESULT 0x80004005)"));
    EXPECT_EQ(accessFailureOf(devices.findAppleDevice()), u"Device manager unavailable (HRESULT 0x80004005)"_s);
    EXPECT_THROW(await(devices.listDevices()), engine::BridgeError) << "listDevices passes bridge errors on";

    // Without a message the code takes its place, so the failure still says something.
    host.answer(kScanMedia, Answer::error("wpd_error"));
    EXPECT_EQ(accessFailureOf(devices.scanMediaSummary(phone)), u"wpd_error"_s);

    // The error's details, here an integer, do not find their way into the message.
    host.answer(kEnumerateMedia, Answer::error("wpd_error", "Enumerate failed", std::int64_t{-2147024891}));
    EXPECT_EQ(accessFailureOf(devices.enumerateMedia(phone)), u"Enumerate failed"_s);

    // Only bridge errors are converted.
    host.answer(kScanMedia, Answer::notImplemented());
    EXPECT_THROW(await(devices.scanMediaSummary(phone)), engine::MissingImplementationError);
}

TEST_F(DeviceClientTest, scanSendsTheDeviceIdAndReadsTheSummary)
{
    // The constant does not fit a signed 32-bit integer, so the cast turns it into -2147024891.
    // The diagnostics line below must show it again as 0x80070005.
    host.setScan({.status = protocol::kScanAccessDenied, .hresult = static_cast<std::int32_t>(0x80070005),
                  .storageChildren = {}, .photos = 4, .error = "Open failed"});
    // A refused scan is a result and not a failure: the call returns normally, and the counts that
    // came with it are still read.
    const DeviceScanResult scan = await(devices.scanMediaSummary(phone));
    EXPECT_EQ(scan.outcome(), ScanOutcome::accessDenied);
    EXPECT_EQ(scan.summary().photos, 4);
    EXPECT_EQ(scan.diagnostics(), u"outcome=accessDenied dcim=false hresult=0x80070005 storageChildren=[] error=Open failed"_s);
    ASSERT_EQ(host.calls().size(), 1u);
    EXPECT_EQ(host.calls().back().method, "scanMedia");
    EXPECT_EQ(host.calls().back().arguments, EncodableValue(EncodableMap{{"id", "dev-1"}}));

    // A missing scan reply is an access failure, unlike a missing device list, which simply reads
    // as empty.
    host.answer(protocol::method::kScanMedia, Answer::absent());
    EXPECT_EQ(accessFailureOf(devices.scanMediaSummary(phone)), u"No scan result returned"_s);
}

TEST_F(DeviceClientTest, malformedRepliesFailTheReadWithoutBecomingAccessFailures)
{
    // Three ways to break a reply: an id that is no text, an entry that is no map, and children
    // that are no list. These calls convert bridge errors, but here the error about the reply has
    // to reach the caller with its own type.
    host.answer(protocol::method::kListDevices, Answer::with(EncodableList{EncodableMap{{"id", std::int64_t{1}}, {"isApple", true}}}));
    EXPECT_THROW(await(devices.findAppleDevice()), reply::MalformedReplyError);
    host.answer(protocol::method::kListDevices, Answer::with(EncodableList{"not a device"}));
    EXPECT_THROW(await(devices.findAppleDevice()), reply::MalformedReplyError);
    host.answer(protocol::method::kScanMedia, Answer::with(EncodableMap{{"status", "ok"}, {"storageChildren", std::int64_t{3}}}));
    EXPECT_THROW(await(devices.scanMediaSummary(phone)), reply::MalformedReplyError);
}

TEST_F(DeviceClientTest, enumerateMediaReadsItemsInHostOrder)
{
    // The picture and the movie share a name apart from the extension and must still come back as
    // two items.
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.HEIC", .parentPath = "/DCIM/100APPLE", .size = 10, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o2", .name = "IMG_0001.MOV", .parentPath = "/DCIM/100APPLE", .size = 20, .date = ""}});
    const auto items = await(devices.enumerateMedia(phone)).items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].objectId(), u"o1"_s);
    // The date text carries no time zone and is read as local time. The second item's empty date
    // gives none and does not fail the listing.
    EXPECT_EQ(items[0].date(), QDateTime(QDate(2024, 3, 15), QTime(9, 30, 12), Qt::LocalTime));
    EXPECT_EQ(items[1].kind(), MediaKind::video);
    EXPECT_EQ(items[1].date(), std::nullopt);
    EXPECT_EQ(host.calls().back().arguments, EncodableValue(EncodableMap{{"id", "dev-1"}}));

    // No listing at all reads as an empty one with nothing unreadable, so the caller cannot tell
    // the two apart from this record.
    host.answer(protocol::method::kEnumerateMedia, Answer::absent());
    const DeviceListing absent = await(devices.enumerateMedia(phone));
    EXPECT_TRUE(absent.items.empty());
    EXPECT_EQ(absent.unreadable, UnreadableParts{});
}

TEST_F(DeviceClientTest, enumerateMediaReadsWhatCouldNotBeReadLeniently)
{
    // The count and the folders where the device could not be read; elements of the wrong type are passed over;
    // there are as many items as the longest field list.
    struct Case {
        const char *name;
        EncodableMap reply;
        std::size_t items;
        UnreadableParts unreadable;
    };
    // Items travel as one list per field, with an item's values at the same position in each. The
    // ragged map has three ids, one name and a size that is no list, and still makes three items:
    // the longest list decides, and the missing values do not cut it short.
    const EncodableMap item{{"objectId", EncodableList{"o1"}}, {"name", EncodableList{"IMG_0001.JPG"}}};
    const EncodableMap ragged{{"objectId", EncodableList{"o1", "o2", "o3"}}, {"name", EncodableList{"IMG_0001.JPG"}}, {"size", "x"}};
    // The count is read on its own and not derived from the paths: it stays 3 although the integer
    // among the paths is dropped and two remain. Each path kept gets a 0 beside it where the host
    // sent no number for it. A count sent as text or below zero reads as none, a 32-bit one is
    // accepted, and items sent as a list of maps instead of a map of lists give no items.
    const Case cases[] = {
        {"nothing unreadable", EncodableMap{{"items", item}, {"unreadable", std::int64_t{0}}, {"unreadablePaths", EncodableList{}}}, 1, {}},
        {"two folders", EncodableMap{{"items", ragged}, {"unreadable", std::int64_t{3}},
                                     {"unreadablePaths", EncodableList{"/Internal Storage/DCIM/100APPLE", std::int64_t{7}, "/"}}},
         3, {3, {u"/Internal Storage/DCIM/100APPLE"_s, u"/"_s}, {0, 0}, {}}},
        {"items as a list of maps", EncodableMap{{"items", EncodableList{EncodableMap{{"objectId", "o1"}}}}}, 0, {}},
        {"int32 count", EncodableMap{{"unreadable", std::int32_t{2}}}, 0, {2, {}}},
        {"mistyped", EncodableMap{{"items", "x"}, {"unreadable", "5"}, {"unreadablePaths", "/DCIM"}}, 0, {}},
        {"negative count", EncodableMap{{"unreadable", std::int64_t{-4}}}, 0, {}},
        {"empty map", EncodableMap{}, 0, {}},
    };
    for (const Case &c : cases) {
        host.answer(protocol::method::kEnumerateMedia, Answer::with(c.reply));
        const DeviceListing listing = await(devices.enumerateMedia(phone));
        EXPECT_EQ(listing.items.size(), c.items) << c.name;
        EXPECT_EQ(listing.unreadable, c.unreadable) << c.name;
    }
}

TEST_F(DeviceClientTest, enumerateMediaCarriesWhatWasNotListedWholeAcrossTheBridge)
{
    // incompleteItems holds positions, not ids: the 0 marks the first item, so only its folder
    // reads as not listed whole. The count of 2 beside a single path is kept as sent. The 1 in
    // unreadableListed belongs to that path, and the unreadable object is named by its full path.
    host.setListing({.items = {{.objectId = "o1", .name = "IMG_0001.HEIC", .parentPath = "100APPLE", .size = 1, .date = ""},
                               {.objectId = "o2", .name = "IMG_0002.HEIC", .parentPath = "101APPLE", .size = 1, .date = ""}},
                     .error = {},
                     .hresult = 0,
                     .unreadable = 2,
                     .unreadablePaths = {"/Internal Storage/DCIM/100APPLE"},
                     .incompleteItems = {0},
                     .unreadableListed = {1},
                     .unreadableObjects = {"/Internal Storage/DCIM/100APPLE/IMG_0001.MOV"}});
    const DeviceListing listing = await(devices.enumerateMedia(phone));
    ASSERT_EQ(listing.items.size(), 2u);
    EXPECT_FALSE(listing.items[0].folderListedWhole());
    EXPECT_TRUE(listing.items[1].folderListedWhole());
    // The host's fake sends no listing flags: the folder holding the named object reads as listed.
    EXPECT_EQ(listing.unreadable, (UnreadableParts{2, {u"/Internal Storage/DCIM/100APPLE"_s}, {1},
                                                   {u"/Internal Storage/DCIM/100APPLE/IMG_0001.MOV"_s}, {false}}));
}

TEST_F(DeviceClientTest, transferMethodsSendTextArgumentsAndReadAbsentAnswers)
{
    const CopyResult outcome = await(channel.copyObject(u"dev-1"_s, u"o7"_s, u"/dest/.tarvane_staging/o7.partial"_s));
    EXPECT_EQ(outcome.outcome, ObjectOutcome::ok);
    // The whole argument map is compared, so the channel must send these three texts and nothing
    // else.
    EXPECT_EQ(host.calls().back().arguments,
              EncodableValue(EncodableMap{{"id", "dev-1"}, {"objectId", "o7"}, {"tempPath", "/dest/.tarvane_staging/o7.partial"}}));

    // The answer has three states. Without a reply it is none, which a caller must not confuse
    // with a plain false; comparing the optional itself keeps the two apart, where a bare truth
    // test would not.
    EXPECT_EQ(await(channel.canDelete(u"dev-1"_s, u"o7"_s)), std::nullopt);
    host.answer(protocol::method::kCanDelete, Answer::with(true));
    EXPECT_EQ(await(channel.canDelete(u"dev-1"_s, u"o7"_s)), true);
    host.answer(protocol::method::kCanDelete, Answer::with(false));
    EXPECT_EQ(await(channel.canDelete(u"dev-1"_s, u"o7"_s)), false);

    // This absent answer also serves the two deletions that follow, so their results stay the same
    // and only the arguments they send are of interest.
    host.answer(protocol::method::kDeleteObject, Answer::absent());
    EXPECT_EQ(await(channel.deleteObject(u"dev-1"_s, u"o7"_s)), DeleteResult{}) << "an absent answer deletes nothing";
    EXPECT_EQ(host.calls().back().arguments, EncodableValue(EncodableMap{{"id", "dev-1"}, {"objectId", "o7"}}));
    EXPECT_EQ(await(channel.deleteObject(u"dev-1"_s, u"o7"_s, QString())), DeleteResult{});
    EXPECT_EQ(host.calls().back().arguments, EncodableValue(EncodableMap{{"id", "dev-1"}, {"objectId", "o7"}}))
        << "an empty stamp is not sent";
    // With a stamp that holds text the third key appears; it goes out exactly as it was given,
    // empty parts included.
    EXPECT_EQ(await(channel.deleteObject(u"dev-1"_s, u"o7"_s, u"size=4;created=;modified="_s)), DeleteResult{});
    EXPECT_EQ(host.calls().back().arguments,
              EncodableValue(EncodableMap{{"id", "dev-1"}, {"objectId", "o7"}, {"objectStamp", "size=4;created=;modified="}}));

    await(channel.cancel());
    EXPECT_EQ(host.calls().back().method, "cancel");
    EXPECT_TRUE(host.calls().back().arguments.isNull()) << "cancel sends no argument map";
}

TEST_F(DeviceClientTest, aServedObjectsCopyCarriesItsStampAndADeletionGivenAnOtherStampKeepsIt)
{
    // The first object is given no stamp, and the fake then makes one from the id, "stamp-o1"; the
    // second brings its own.
    host.serveDevice(FakeWpdHost::iPhone(), {{"o1", {.bytes = "heic"}}, {"o2", {.bytes = "mov", .stamp = "size=3;created=;modified="}}});
    // Gives the copies a place of their own, which is removed with its contents when the test
    // ends.
    QTemporaryDir dir;
    const CopyResult copied = await(channel.copyObject(u"dev-1"_s, u"o1"_s, dir.filePath(u"o1.partial"_s)));
    // Fatal, because the stamp and the deletions below mean nothing if the copy did not succeed.
    ASSERT_EQ(copied.outcome, ObjectOutcome::ok);
    EXPECT_EQ(copied.objectStamp, u"stamp-o1"_s);
    const CopyResult movie = await(channel.copyObject(u"dev-1"_s, u"o2"_s, dir.filePath(u"o2.partial"_s)));
    ASSERT_EQ(movie.outcome, ObjectOutcome::ok);
    EXPECT_EQ(movie.objectStamp, u"size=3;created=;modified="_s);

    // The phone rewrote the picture after its copy: the copy's stamp no longer deletes it.
    host.changeStamp("o1", "stamp-o1-edited");
    // The stamp from the copy, "stamp-o1", no longer equals the object's "stamp-o1-edited", so the
    // outcome is changed and the object stays. The same call with the current stamp then deletes
    // it, which shows that the stamp alone stood in the way.
    const DeleteResult refused = await(channel.deleteObject(u"dev-1"_s, u"o1"_s, u"stamp-o1"_s));
    EXPECT_EQ(refused.outcome, ObjectOutcome::changed);
    EXPECT_EQ(refused.errorText, QString::fromUtf8(protocol::kChangedSinceCopyText));
    EXPECT_TRUE(host.hasObject("o1"));
    EXPECT_EQ(await(channel.deleteObject(u"dev-1"_s, u"o1"_s, u"stamp-o1-edited"_s)).outcome, ObjectOutcome::ok);
    EXPECT_FALSE(host.hasObject("o1"));
    EXPECT_EQ(await(channel.deleteObject(u"dev-1"_s, u"o2"_s)).outcome, ObjectOutcome::ok) << "no stamp, no check";
}

TEST_F(DeviceClientTest, progressStreamDeliversMapsOnlyAndCancelsOnRelease)
{
    // The callback holds this by reference, so it is declared before the subscription and outlives
    // it.
    std::vector<EncodableMap> received;
    auto subscription = channel.copyProgress([&](const EncodableMap &event) { received.push_back(event); });
    // Subscribing takes a message to the host. Events sent before the host has its listener would
    // reach nobody, and the wait for two of them would run out.
    ASSERT_TRUE(waitUntil([&] { return host.hasListener(); }));

    // Events that are no map are mixed in before and between the two real ones, so a stream that
    // stopped at the first odd event would not deliver the second map.
    host.sendEvent(EncodableList{std::int64_t{1}, std::int64_t{2}});
    host.sendEvent(std::int64_t{42});
    host.sendEvent(protocol::progressEventMap("o7", 100, 400));
    host.sendEvent("text");
    host.sendEvent(protocol::progressEventMap("o7", 400, 400));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].at("bytes"), EncodableValue(std::int64_t{100}));
    EXPECT_EQ(received[1].at("bytes"), EncodableValue(std::int64_t{400}));

    // Dropping the subscription is what cancels the stream. The host learns of it by message,
    // hence the wait before its listener is checked.
    subscription.reset();
    ASSERT_TRUE(waitUntil([&] { return host.cancelCount() == 1; }));
    EXPECT_FALSE(host.hasListener());

    // Each access subscribes anew.
    auto again = channel.copyProgress([](const EncodableMap &) {});
    // The count includes the first subscription, so 2 means that a new request went out. `again`
    // is a named variable to keep the subscription alive during the wait; a discarded result would
    // be released at once.
    ASSERT_TRUE(waitUntil([&] { return host.listenCount() == 2; }));
}
