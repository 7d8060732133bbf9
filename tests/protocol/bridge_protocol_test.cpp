/*
 * Checks how the host's plain result structs become the maps, lists and words sent over the
 * bridge. Most tests fill a struct, pass it to its conversion function and compare the whole reply
 * with a literal map, so that an extra or missing key fails like a wrong value. Listing and
 * preview replies also go through the standard codec and back. Two rules recur: integers travel as
 * 64-bit values, HRESULTs with their sign, and optional keys are left out when they do not apply.
 * The tests share no state and need no device.
 */
#include "protocol/bridge_protocol.h"

#include "engine/standard_codec.h"

#include <gtest/gtest.h>

using namespace tarvane::protocol;
using tarvane::engine::EncodableList;
using tarvane::engine::EncodableMap;
using tarvane::engine::EncodableValue;

TEST(BridgeProtocolTest, stringArgumentsReadOnlyStringsFromAMap)
{
    // Anything but a string under the key in a map reads as the empty string.
    struct Case {
        EncodableValue arguments;
        std::string expected;
    };
    // Nothing is converted or searched for: the number 7 does not become "7", "ID" is not "id",
    // and a list or text that contains "id" is no map. The caller gets "" in each of these cases
    // and cannot tell them from an empty argument.
    const Case cases[] = {
        {EncodableMap{{"id", "dev-1"}}, "dev-1"},
        {EncodableMap{{"id", "dev-1"}, {"extra", 5}}, "dev-1"},
        {EncodableMap{{"id", std::int64_t{7}}}, ""},
        {EncodableMap{{"id", EncodableValue()}}, ""},
        {EncodableMap{{"other", "x"}}, ""},
        {EncodableMap{{"ID", "x"}}, ""},
        {EncodableValue(), ""},
        {EncodableValue("id"), ""},
        {EncodableList{"id"}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetStringArgument(c.arguments, arg::kId), c.expected) << tarvane::engine::toDebugString(c.arguments);
}

TEST(BridgeProtocolTest, statusWords)
{
    // The fallbacks differ: a scan code without a word of its own, such as 7 or -1, reads "ok",
    // while unknown transfer and preview codes below read "error".
    const std::pair<std::int32_t, std::string_view> scan[] = {
        {0, "ok"}, {1, "accessDenied"}, {2, "noStorage"}, {3, "emptyStorage"}, {4, "error"}, {5, "busy"}, {7, "ok"}, {-1, "ok"}};
    for (const auto &[code, word] : scan)
        EXPECT_EQ(scanStatusWord(code), word) << code;
    // Code 3 and unknown codes share the word "error", so the word alone does not give the code
    // back.
    const std::pair<std::int32_t, std::string_view> transfer[] = {
        {0, "ok"}, {1, "cancelled"}, {2, "notPermitted"}, {3, "error"}, {4, "changed"}, {5, "error"}, {-1, "error"}};
    for (const auto &[code, word] : transfer)
        EXPECT_EQ(transferStatusWord(code), word) << code;
    const std::pair<std::int32_t, std::string_view> preview[] = {
        {0, "ok"}, {1, "none"}, {2, "damaged"}, {3, "tooLarge"}, {4, "error"}, {5, "error"}, {-1, "error"}};
    for (const auto &[code, word] : preview)
        EXPECT_EQ(previewStatusWord(code), word) << code;
}

TEST(BridgeProtocolTest, hresultsAreSignExtended)
{
    // As an unsigned number 0x80070005 is 2147942405; less 2^32 that is -2147024891. The reply
    // must hold this negative number, not the unsigned one widened to 64 bits.
    EXPECT_EQ(signExtendHresult(static_cast<std::int32_t>(0x80070005u)), -2147024891);
    EXPECT_EQ(signExtendHresult(0), 0);
}

TEST(BridgeProtocolTest, replyMapsCarryExactlyTheirKeysWithInt64Integers)
{
    WpdScanReport report;
    report.status = kScanAccessDenied;
    report.hresult = static_cast<std::int32_t>(0x80070005u);
    report.storageChildren = {"DCIM", "Downloads"};
    report.photos = 3;
    // More than 32 bits can hold, so a total cut to a narrower integer on its way would show.
    report.totalBytes = 5'000'000'000;
    // The reply is a temporary that ends with this statement, so the map is copied out and not
    // kept by reference.
    const EncodableMap scan = *scanSummaryMap(report).getIf<EncodableMap>();
    // The checks below name only some of the keys; the count is what catches a key added or lost
    // among the others.
    EXPECT_EQ(scan.size(), 13u);
    // Port and library were not set, yet their keys are present with empty texts, unlike the
    // holder keys, which are left out.
    EXPECT_EQ(scan.at("port"), EncodableValue(""));
    EXPECT_EQ(scan.at("library"), EncodableValue(""));
    EXPECT_EQ(scan.at("status"), EncodableValue("accessDenied"));
    EXPECT_EQ(scan.at("hresult"), EncodableValue(std::int64_t{-2147024891}));
    EXPECT_EQ(scan.at("storageChildren"), (EncodableValue(EncodableList{"DCIM", "Downloads"})));
    EXPECT_EQ(scan.at("totalBytes"), EncodableValue(std::int64_t{5'000'000'000}));
    // A small number such as the 3 photos must have the same integer type as the large total, so
    // that the receiver reads one type throughout.
    for (const auto *k : {"photos", "videos", "screenshots", "sidecars", "others", "totalBytes", "hresult"})
        EXPECT_TRUE(scan.at(k).is<std::int64_t>()) << k;

    const EncodableMap device = *deviceMap({"usb#1", "iPhone", "Apple Inc.", "Apple iPhone", true}).getIf<EncodableMap>();
    EXPECT_EQ(device, (EncodableMap{{"id", "usb#1"}, {"friendlyName", "iPhone"}, {"manufacturer", "Apple Inc."},
                                    {"model", "Apple iPhone"}, {"isApple", true}}));

    // The items are sent as columns, one list per field, and item i is found at index i of each
    // list. The movie has no date, so "" keeps its place; leaving it out would shift the dates of
    // all items after it.
    const EncodableMap items = *mediaItemColumns({{"o12", "IMG_0001.HEIC", "100APPLE", 1234, "2024-05-01T10:00:00"},
                                                 {"o13", "IMG_0002.MOV", "101APPLE", 5, ""}})
                                    .getIf<EncodableMap>();
    EXPECT_EQ(items, (EncodableMap{{"objectId", EncodableList{"o12", "o13"}},
                                   {"name", EncodableList{"IMG_0001.HEIC", "IMG_0002.MOV"}},
                                   {"parentPath", EncodableList{"100APPLE", "101APPLE"}},
                                   {"size", EncodableList{std::int64_t{1234}, std::int64_t{5}}},
                                   {"date", EncodableList{"2024-05-01T10:00:00", ""}}}));

    // Without a digest or a stamp the reply has just these four keys; an empty digest is not sent
    // as an empty text.
    const EncodableMap outcome = *transferOutcomeMap({kTransferCancelled, 10, 0, "Cancelled"}).getIf<EncodableMap>();
    EXPECT_EQ(outcome, (EncodableMap{{"status", "cancelled"}, {"bytesWritten", std::int64_t{10}}, {"hresult", std::int64_t{0}},
                                     {"error", "Cancelled"}}));
    const std::string digest(64, 'a');
    const EncodableMap copied = *transferOutcomeMap({kTransferOk, 3, 0, "", digest}).getIf<EncodableMap>();
    EXPECT_EQ(copied, (EncodableMap{{"status", "ok"}, {"bytesWritten", std::int64_t{3}}, {"hresult", std::int64_t{0}},
                                    {"error", ""}, {"sha256", digest}}));
    // The stamp is passed on as it stands, even with nothing after its last "=", and adds a sixth
    // key to the five of a copy with a digest.
    const std::string stamp = "size=3;created=2024-03-09T14:05:07;modified=";
    const EncodableMap stamped = *transferOutcomeMap({kTransferOk, 3, 0, "", digest, stamp}).getIf<EncodableMap>();
    EXPECT_EQ(stamped, (EncodableMap{{"status", "ok"}, {"bytesWritten", std::int64_t{3}}, {"hresult", std::int64_t{0}},
                                     {"error", ""}, {"sha256", digest}, {"objectStamp", stamp}}));

    EXPECT_EQ(progressEventMap("o1", 5, 9),
              (EncodableValue(EncodableMap{{"objectId", "o1"}, {"bytes", std::int64_t{5}}, {"total", std::int64_t{9}}})));
}

// The same holder is put into a scan, a release, a copy and a listing error in turn, and each
// reply must gain the same keys beside its own.
TEST(BridgeProtocolTest, aDeviceAnotherProgramHoldsIsNamedWithTheHolderKeysThatApply)
{
    struct Case {
        WpdHolder holder;
        EncodableMap keys;
    };
    // The holder's kind is present each time, the other keys only when they say something: an
    // empty program, a pid of 0 and an empty mount are left out. The file manager thus gives two
    // keys, the process three and the unknown holder one.
    const Case cases[] = {
        {{"fileManager", "", 0, "gphoto2://[usb:001,005]/"}, {{"holder", "fileManager"}, {"holderMount", "gphoto2://[usb:001,005]/"}}},
        {{"process", "gphoto2", 4242, ""}, {{"holder", "process"}, {"holderProgram", "gphoto2"}, {"holderPid", std::int64_t{4242}}}},
        {{"unknown", "", 0, ""}, {{"holder", "unknown"}}},
    };
    // Takes the map by value, so each expectation extends a copy of its own.
    const auto withKeys = [](EncodableMap map, const EncodableMap &keys) {
        map.insert(keys.begin(), keys.end());
        return map;
    };
    for (const Case &c : cases) {
        WpdScanReport report;
        report.status = kScanBusy;
        // The HRESULT form of Win32's "resource in use"; as a signed number it is the -2147024726
        // expected below.
        report.hresult = static_cast<std::int32_t>(0x800700AAu);
        report.holder = c.holder;
        report.port = "usb:001,005";
        report.library = "libgphoto2 2.5.30";
        EncodableMap scan = *scanSummaryMap(report).getIf<EncodableMap>();
        EXPECT_EQ(scan.at("status"), EncodableValue("busy"));
        EXPECT_EQ(scan.at("port"), EncodableValue("usb:001,005"));
        EXPECT_EQ(scan.at("library"), EncodableValue("libgphoto2 2.5.30"));
        for (const auto &[k, v] : c.keys)
            EXPECT_EQ(scan.at(k), v) << c.holder.kind;
        // The holder keys come on top of the 13 of a plain scan reply: 15, 16 and 14 keys for the
        // three cases.
        EXPECT_EQ(scan.size(), 13u + c.keys.size()) << c.holder.kind;

        // The release has no error text here, so its reply has no "error" key; the failed release
        // further down has one.
        EXPECT_EQ(releaseOutcomeMap({kScanBusy, c.holder, ""}), EncodableValue(withKeys({{"status", "busy"}}, c.keys)));
        WpdCopyResult copy{.status = kTransferError, .hresult = static_cast<std::int32_t>(0x800700AAu), .holder = c.holder};
        const EncodableMap copyReply = *transferOutcomeMap(copy).getIf<EncodableMap>();
        EXPECT_EQ(copyReply.at("holder"), c.keys.at("holder"));
        // Four keys of a copy without digest or stamp, and the holder's: 6, 7 and 5.
        EXPECT_EQ(copyReply.size(), 4u + c.keys.size());
        const WpdMediaListing listing{.hresult = static_cast<std::int32_t>(0x800700AAu), .holder = c.holder};
        // With a holder the details are a map that has the HRESULT under a key. Without one they
        // are the bare number, as the last check of this test shows, so a receiver must accept
        // both forms.
        EXPECT_EQ(listingErrorDetails(listing), EncodableValue(withKeys({{"hresult", std::int64_t{-2147024726}}}, c.keys)));
    }
    // What is not held by another program keeps its replies as they were.
    EXPECT_EQ(releaseOutcomeMap({}), EncodableValue(EncodableMap{{"status", "ok"}}));
    // A failure that is not due to a holder brings its text along, but no holder key.
    EXPECT_EQ(releaseOutcomeMap({kScanError, std::nullopt, "Open device failed (HRESULT 0x8007048F)"}),
              EncodableValue(EncodableMap{{"status", "error"}, {"error", "Open device failed (HRESULT 0x8007048F)"}}));
    EXPECT_EQ(listingErrorDetails({.hresult = static_cast<std::int32_t>(0x8007048Fu)}), EncodableValue(std::int64_t{-2147023729}));
}

TEST(BridgeProtocolTest, listingReplySaysWhatCouldNotBeReadAndSurvivesTheCodec)
{
    // The listing is a map: its items, how many folders or objects could not be read, and where.
    struct Case {
        const char *name;
        WpdMediaListing listing;
        EncodableMap expected;
    };
    const EncodableMap item{{"objectId", EncodableList{"o1"}}, {"name", EncodableList{"a.JPG"}}, {"parentPath", EncodableList{"100APPLE"}},
                            {"size", EncodableList{std::int64_t{4}}}, {"date", EncodableList{""}}};
    // A listing without items still has its five columns, each an empty list, so a receiver need
    // not check for missing keys.
    const EncodableMap none{{"objectId", EncodableList{}}, {"name", EncodableList{}}, {"parentPath", EncodableList{}},
                            {"size", EncodableList{}}, {"date", EncodableList{}}};
    // The lists refer to each other by position. Entry i of unreadableListed and of
    // unreadableUnlisted belongs to unreadablePaths[i], and incompleteItems holds indexes into the
    // items: in the last case 0 is a.JPG. The counts are fields of their own and not the lengths
    // of the lists: 5 places are unread while 2 paths are named, and 2 other files are counted
    // while 1 is named.
    const Case cases[] = {
        {"all read", {.items = {{"o1", "a.JPG", "100APPLE", 4, ""}}},
         EncodableMap{{"items", item}, {"unreadable", std::int64_t{0}}, {"unreadablePaths", EncodableList{}},
                      {"incompleteItems", EncodableList{}}, {"unreadableListed", EncodableList{}}, {"unreadableObjects", EncodableList{}},
                      {"unreadableUnlisted", EncodableList{}}, {"port", ""}, {"library", ""}, {"otherFiles", EncodableList{}},
                      {"otherFilesCount", std::int64_t{0}}}},
        {"nothing listed, two places unread",
         {.items = {}, .error = {}, .hresult = 0, .unreadable = 5, .unreadablePaths = {"/", "/Internal Storage/DCIM/100APPLE"},
          .incompleteItems = {}, .unreadableListed = {0, 0}, .unreadableObjects = {"/Internal Storage/(object o4)"},
          .unreadableUnlisted = {false, true}},
         EncodableMap{{"items", none}, {"unreadable", std::int64_t{5}},
                      {"unreadablePaths", EncodableList{"/", "/Internal Storage/DCIM/100APPLE"}}, {"incompleteItems", EncodableList{}},
                      {"unreadableListed", EncodableList{std::int64_t{0}, std::int64_t{0}}},
                      {"unreadableObjects", EncodableList{"/Internal Storage/(object o4)"}},
                      {"unreadableUnlisted", EncodableList{false, true}}, {"port", ""}, {"library", ""},
                      {"otherFiles", EncodableList{}}, {"otherFilesCount", std::int64_t{0}}}},
        {"a folder whose listing broke off after one file, beside files that are no media, one of them named",
         {.items = {{"o1", "a.JPG", "100APPLE", 4, ""}}, .error = {}, .hresult = 0, .unreadable = 1,
          .unreadablePaths = {"/Internal Storage/DCIM/100APPLE"}, .incompleteItems = {0}, .unreadableListed = {1}, .unreadableObjects = {},
          .unreadableUnlisted = {true}, .holder = {}, .port = "usb:001,005", .library = "libgphoto2 2.5.30",
          .otherFiles = {"/Internal Storage/DCIM/100APPLE/a.XMP"}, .otherFilesCount = 2},
         EncodableMap{{"items", item}, {"unreadable", std::int64_t{1}}, {"unreadablePaths", EncodableList{"/Internal Storage/DCIM/100APPLE"}},
                      {"incompleteItems", EncodableList{std::int64_t{0}}}, {"unreadableListed", EncodableList{std::int64_t{1}}},
                      {"unreadableObjects", EncodableList{}}, {"unreadableUnlisted", EncodableList{true}},
                      {"port", "usb:001,005"}, {"library", "libgphoto2 2.5.30"},
                      {"otherFiles", EncodableList{"/Internal Storage/DCIM/100APPLE/a.XMP"}}, {"otherFilesCount", std::int64_t{2}}}},
    };
    for (const auto &c : cases) {
        const EncodableValue reply = mediaListingMap(c.listing);
        // Compares before encoding, so a failure here lies in the conversion and one further down
        // in the codec.
        EXPECT_EQ(reply, EncodableValue(c.expected)) << c.name << ": " << tarvane::engine::toDebugString(reply);
        const auto bytes = tarvane::engine::StandardMethodCodec::encodeSuccessEnvelope(reply);
        const auto decoded = tarvane::engine::StandardMethodCodec::decodeReply(bytes);
        // Ends the test on a failed decoding, so that value() below is only asked of a result that
        // has one.
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
        // The envelope must come back as a success: an error reply could carry a value too.
        EXPECT_EQ(decoded.value().kind, tarvane::engine::ReplyEnvelope::Kind::Success) << c.name;
        EXPECT_EQ(decoded.value().value, reply) << c.name;
    }
}

TEST(BridgeProtocolTest, previewReplyCarriesOnlyTheKeysOfItsStatusAndSurvivesTheCodec)
{
    using tarvane::engine::EncodableBytes;
    // Zero bytes in the middle show that the picture travels as bytes and is not cut like a C
    // string. Eight bytes are no picture of 320 by 240, so the reply must take the size from the
    // struct's fields.
    const EncodableBytes jpeg{0xff, 0xd8, 0xff, 0xe0, 0x00, 0x00, 0xff, 0xd9};
    struct Case {
        const char *name;
        WpdPreview preview;
        EncodableMap expected;
    };
    // The status decides which keys are sent, even when other fields are filled: "ok" drops its
    // error text, and "none" drops its picture and width. The HRESULT appears only in the two
    // error cases, and the holder keys come after it when another program has the device.
    const Case cases[] = {
        {"ok", {.status = kPreviewOk, .picture = jpeg, .format = "jpeg", .width = 320, .height = 240, .error = "ignored"},
         {{"status", "ok"}, {"picture", jpeg}, {"format", "jpeg"}, {"width", std::int64_t{320}}, {"height", std::int64_t{240}}}},
        {"none", {.status = kPreviewNone, .picture = jpeg, .width = 1}, {{"status", "none"}}},
        {"damaged", {.status = kPreviewDamaged, .error = "not a JPEG or PNG picture"},
         {{"status", "damaged"}, {"error", "not a JPEG or PNG picture"}}},
        {"tooLarge", {.status = kPreviewTooLarge, .error = "larger than 2 MiB"}, {{"status", "tooLarge"}, {"error", "larger than 2 MiB"}}},
        {"error", {.status = kPreviewError, .hresult = static_cast<std::int32_t>(0x80070002u), .error = "Open thumbnail failed"},
         {{"status", "error"}, {"error", "Open thumbnail failed"}, {"hresult", std::int64_t{-2147024894}}}},
        {"held", {.status = kPreviewError, .hresult = static_cast<std::int32_t>(0x800700AAu), .error = "in use",
                  .holder = WpdHolder{"process", "gphoto2", 4242, ""}},
         {{"status", "error"}, {"error", "in use"}, {"hresult", std::int64_t{-2147024726}}, {"holder", "process"},
          {"holderProgram", "gphoto2"}, {"holderPid", std::int64_t{4242}}}},
    };
    for (const auto &c : cases) {
        const EncodableValue reply = previewMap(c.preview);
        EXPECT_EQ(reply, EncodableValue(c.expected)) << c.name << ": " << tarvane::engine::toDebugString(reply);
        const auto decoded =
            tarvane::engine::StandardMethodCodec::decodeReply(tarvane::engine::StandardMethodCodec::encodeSuccessEnvelope(reply));
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
        // Covers the picture too: its bytes must come back in the same order and number.
        EXPECT_EQ(decoded.value().value, reply) << c.name;
    }
}

TEST(BridgeProtocolTest, deviceEventsCarryTheirDocumentedKeysAsTexts)
{
    // Vendor and product are texts, so "05ac" keeps its leading zero. The removed device below has
    // neither, and both keys are sent all the same, with empty texts.
    EXPECT_EQ(hotplugEventMap({.kind = HotplugEvent::Kind::added, .vendor = "05ac", .product = "12a8", .port = "usb:001,007"}),
              EncodableValue(EncodableMap{{"event", "added"}, {"vendor", "05ac"}, {"product", "12a8"}, {"port", "usb:001,007"}}));
    EXPECT_EQ(hotplugEventMap({.kind = HotplugEvent::Kind::removed, .port = "simulated:/tmp/phone"}),
              EncodableValue(EncodableMap{{"event", "removed"}, {"vendor", ""}, {"product", ""}, {"port", "simulated:/tmp/phone"}}));
    EXPECT_EQ(monitorEventMap(device_event::kSourceNone), EncodableValue(EncodableMap{{"event", "monitor"}, {"source", "none"}}));
    // Written out here because both ends of the channel must use the same name: changing the
    // constant alone would leave a listener on the old name without events.
    EXPECT_EQ(kDeviceEventChannel, "tarvane/device_events");
}
