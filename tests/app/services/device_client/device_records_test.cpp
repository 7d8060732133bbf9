// The host's reply maps read into the application's records: what each key gives, and the defaults a missing,
// mistyped or unknown value reads as.
#include "app/models/device_access_exception.h"
#include "app/services/device_client/device_records.h"
#include "app/services/device_client/reply_reading.h"

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using tarvane::engine::EncodableList;
using tarvane::engine::EncodableMap;
using tarvane::engine::EncodableValue;

TEST(DeviceInfoTest, requiresTextIdAndTypedOptionalFields)
{
    // The map also carries a manufacturer, but the expected record is built from the id, the name
    // and the Apple flag alone. A key the record has no place for must neither fail the read nor
    // change equality.
    const DeviceInfo full = reply::deviceInfoOf(
        EncodableMap{{"id", "usb#1"}, {"friendlyName", "Anna's iPhone"}, {"isApple", true}, {"manufacturer", "Apple Inc."}});
    EXPECT_EQ(full, DeviceInfo(u"usb#1"_s, u"Anna's iPhone"_s, true));

    // An absent optional field and one sent as null read alike: an empty name and false. Comparing
    // with QString() does not tell a null text from an empty one, as Qt holds the two equal.
    EXPECT_EQ(reply::deviceInfoOf(EncodableMap{{"id", "x"}}), DeviceInfo(u"x"_s, QString(), false));
    EXPECT_EQ(reply::deviceInfoOf(EncodableMap{{"id", "x"}, {"friendlyName", EncodableValue()}, {"isApple", EncodableValue()}}),
              DeviceInfo(u"x"_s, QString(), false));

    // Only the id is required, and a null id counts as missing. An optional field may be left out,
    // but once it holds a value of the wrong type the whole entry is refused. Nothing is converted
    // on the way: neither the text "true" nor the integer 1 passes for a boolean.
    const EncodableMap malformed[] = {
        {},
        {{"id", EncodableValue()}},
        {{"id", std::int64_t{7}}},
        {{"id", "x"}, {"friendlyName", std::int64_t{1}}},
        {{"id", "x"}, {"isApple", "true"}},
        {{"id", "x"}, {"isApple", std::int64_t{1}}},
    };
    for (const auto &map : malformed)
        EXPECT_THROW((void)reply::deviceInfoOf(map), reply::MalformedReplyError) << toDebugString(map);
}

TEST(DeviceScanResultTest, readsLeniently)
{
    // The counts all differ, so two keys read into each other's fields would show. The byte total
    // is above 4294967295 and would not survive a detour through 32 bits.
    const DeviceScanResult full = reply::scanResultOf(EncodableMap{
        {"status", "ok"},
        {"error", ""},
        {"hresult", std::int64_t{0}},
        {"dcimFound", true},
        {"storageChildren", EncodableList{std::int64_t{7}, "DCIM"}},
        {"photos", std::int64_t{3}},
        {"videos", std::int64_t{2}},
        {"screenshots", std::int64_t{1}},
        {"sidecars", std::int64_t{4}},
        {"others", std::int64_t{9}},
        {"totalBytes", std::int64_t{5000000000}},
    });
    EXPECT_EQ(full.outcome(), ScanOutcome::ok);
    EXPECT_EQ(full.summary(), (MediaSummary{.photos = 3, .videos = 2, .screenshots = 1, .sidecars = 4, .totalBytes = 5000000000, .others = 9}));
    // Photos, videos and screenshots are the items: 3 + 2 + 1 = 6. The file count adds the 4
    // sidecars to give 10 and leaves the 9 others out.
    EXPECT_EQ(full.summary().items(), 6);
    EXPECT_EQ(full.summary().files(), 10) << "other files are no files of a transfer";
    EXPECT_TRUE(full.dcimFound());
    // An element that is no text is turned into one and keeps its place, so the integer 7 becomes
    // "7" ahead of "DCIM".
    EXPECT_EQ(full.storageChildren(), QStringList({u"7"_s, u"DCIM"_s}));
    EXPECT_EQ(full.error(), std::nullopt) << "an empty error is no error";

    // An empty reply is still a readable scan and does not throw. Its outcome is error, so a
    // missing status cannot pass for a successful scan of an empty device.
    const DeviceScanResult bare = reply::scanResultOf({});
    EXPECT_EQ(bare.outcome(), ScanOutcome::error);
    EXPECT_EQ(bare.summary(), MediaSummary{});
    EXPECT_FALSE(bare.dcimFound());
    EXPECT_EQ(bare.hresult(), 0);
    EXPECT_TRUE(bare.storageChildren().isEmpty());

    struct OutcomeCase {
        EncodableValue status;
        ScanOutcome expected;
    };
    // The status is matched exactly, case included. "OK", a word without an outcome of its own, an
    // integer and a null all end as error.
    const OutcomeCase outcomes[] = {
        {"accessDenied", ScanOutcome::accessDenied}, {"noStorage", ScanOutcome::noStorage},
        {"emptyStorage", ScanOutcome::emptyStorage}, {"error", ScanOutcome::error},
        {"OK", ScanOutcome::error},                  {"locked", ScanOutcome::error},
        {std::int64_t{0}, ScanOutcome::error},       {EncodableValue(), ScanOutcome::error},
    };
    for (const auto &c : outcomes)
        EXPECT_EQ(reply::scanResultOf(EncodableMap{{"status", c.status}}).outcome(), c.expected) << toDebugString(c.status);

    // Only exactly true counts as found; wrongly typed counts read 0.
    const DeviceScanResult odd = reply::scanResultOf(EncodableMap{
        {"dcimFound", std::int64_t{1}}, {"photos", "3"}, {"videos", 2.0}, {"others", "2"}, {"storageChildren", EncodableValue()}});
    EXPECT_FALSE(odd.dcimFound());
    EXPECT_EQ(odd.summary(), MediaSummary{});

    // A storageChildren of the wrong type is the exception to the lenient reading. Null passes as
    // an absent list, as in the read above, while a text in place of the list makes the whole
    // reply malformed.
    EXPECT_THROW((void)reply::scanResultOf(EncodableMap{{"storageChildren", "DCIM"}}), reply::MalformedReplyError);
}

TEST(DeviceScanResultTest, aBusyScanNamesItsHolderAndEveryScanHowTheDeviceIsReached)
{
    const DeviceScanResult busy = reply::scanResultOf(EncodableMap{
        {"status", "busy"}, {"holder", "process"}, {"holderProgram", "gphoto2"}, {"holderPid", std::int64_t{4242}},
        {"port", "usb:001,005"}, {"library", "libgphoto2 2.5.30"}});
    EXPECT_EQ(busy.outcome(), ScanOutcome::busy);
    EXPECT_EQ(busy.holder(), DeviceHolder({.kind = HolderKind::process, .program = u"gphoto2"_s, .pid = 4242}));
    EXPECT_EQ(busy.port(), u"usb:001,005"_s);
    EXPECT_EQ(busy.library(), u"libgphoto2 2.5.30"_s);

    struct Case {
        EncodableMap reply;
        std::optional<DeviceHolder> holder;
    };
    // Whether there is a holder at all hangs on "holder" being a text: a program name alone, or an
    // integer there, gives none. The details are read leniently, so the pid sent as the text "12"
    // is dropped and the holder itself stays.
    const Case cases[] = {
        {{{"holder", "fileManager"}, {"holderMount", "gphoto2://[usb:001,005]/"}},
         DeviceHolder({.kind = HolderKind::fileManager, .mount = u"gphoto2://[usb:001,005]/"_s})},
        // A kind this version does not know is still someone holding the device.
        {{{"holder", "sandbox"}, {"holderPid", "12"}}, DeviceHolder({.kind = HolderKind::unknown})},
        {{{"holderProgram", "gphoto2"}}, std::nullopt},
        {{{"holder", std::int64_t{1}}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reply::holderOf(c.reply), c.holder) << toDebugString(EncodableValue(c.reply));
    const DeviceScanResult bare = reply::scanResultOf({});
    EXPECT_EQ(bare.holder(), std::nullopt);
    EXPECT_EQ(bare.port(), u""_s);
    EXPECT_EQ(bare.library(), u""_s);
}

TEST(DeviceReleaseTest, readsTheOutcomeTheHolderAndTheReason)
{
    EXPECT_EQ(reply::releaseOf({{"status", "ok"}}), DeviceRelease{.outcome = ReleaseOutcome::ok});
    EXPECT_EQ(reply::releaseOf({{"status", "busy"}, {"holder", "unknown"}}),
              (DeviceRelease{.outcome = ReleaseOutcome::busy, .holder = DeviceHolder({.kind = HolderKind::unknown})}));
    EXPECT_EQ(reply::releaseOf({{"status", "error"}, {"error", "the mount is in use"}}),
              (DeviceRelease{.outcome = ReleaseOutcome::error, .error = u"the mount is in use"_s}));
    // A status it does not know and an empty error leave the record equal to one built from
    // nothing, so "released" is not taken as another word for "ok".
    EXPECT_EQ(reply::releaseOf({{"status", "released"}, {"error", ""}}), DeviceRelease{});
}

TEST(DeviceScanResultTest, diagnosticsLine)
{
    struct Case {
        EncodableMap reply;
        QString expected;
    };
    // The parts come in a fixed order, and the error is added only when it holds text. The hresult
    // prints as eight hex digits of its two's complement: -2147024891 is 4294967296 - 2147024891 =
    // 2147942405, which is 0x80070005. The last reply has no status, hence outcome=error, and
    // loses the 0x7f that sits above bit 31.
    const Case cases[] = {
        {{{"status", "ok"}, {"dcimFound", true}, {"hresult", std::int64_t{0}}, {"storageChildren", EncodableList{"DCIM"}}, {"error", ""}},
         u"outcome=ok dcim=true hresult=0x00000000 storageChildren=[DCIM]"_s},
        {{{"status", "accessDenied"}, {"hresult", std::int64_t{-2147024891}}, {"error", "Open failed (HRESULT 0x80070005)"}},
         u"outcome=accessDenied dcim=false hresult=0x80070005 storageChildren=[] error=Open failed (HRESULT 0x80070005)"_s},
        {{{"status", "emptyStorage"}, {"storageChildren", EncodableList{"Books", std::int64_t{7}, "DCIM"}}},
         u"outcome=emptyStorage dcim=false hresult=0x00000000 storageChildren=[Books, 7, DCIM]"_s},
        {{{"hresult", std::int64_t{0x1234abcdLL | (0x7fLL << 32)}}}, // only the low 32 bits are shown
         u"outcome=error dcim=false hresult=0x1234abcd storageChildren=[]"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reply::scanResultOf(c.reply).diagnostics(), c.expected);
}

TEST(DeviceAccessExceptionTest, textForm)
{
    // The message is the bare text given to the constructor, fit to be shown as it is; only the
    // text form puts the type's name in front.
    const DeviceAccessException failure(u"wpd_error"_s);
    EXPECT_EQ(failure.message(), u"wpd_error"_s);
    EXPECT_EQ(failure.toString(), u"DeviceAccessException: wpd_error"_s);
}
