// The replies of copyObject and deleteObject, and the device list's entries, read into records: a run decides
// from these fields alone whether a copy may cost its original, so a missing or malformed value must read as the
// cautious default.
#include "app/services/device_client/device_records.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using tarvane::engine::EncodableList;
using tarvane::engine::EncodableMap;
using tarvane::engine::EncodableValue;

namespace {

// A SHA-256 digest written in hex is 32 bytes at two digits each, so 64 characters. The cases
// below break this form by one character less or by upper case.
const std::string kDigest(64, 'a');

// A finished copy as the host sends it, with the keys in `changes` put in place of (or beside) its own.
EncodableMap finishedCopy(const EncodableMap &changes = {})
{
    EncodableMap reply{{"status", "ok"},         {"bytesWritten", std::int64_t{4}}, {"hresult", std::int64_t{0}},
                       {"error", ""},            {"sha256", kDigest},               {"objectStamp", "size=4;created=;modified="}};
    // Assigning matters here, because a plain insert leaves an existing key as it is, and a case
    // that changes "status" would then silently test the unchanged reply.
    for (const auto &[key, value] : changes)
        reply.insert_or_assign(key, value);
    return reply;
}

} // namespace

TEST(CopyResultTest, aFinishedCopyGivesEveryField)
{
    // Each expected field is spelled out, so the check does not lean on the record's defaults. The
    // empty error stays an empty text; it is a null error that reads as "no result" further down.
    EXPECT_EQ(reply::copyResultOf(finishedCopy()),
              (CopyResult{.outcome = ObjectOutcome::ok,
                          .bytesWritten = 4,
                          .sourceDigest = QString::fromStdString(kDigest),
                          .objectStamp = u"size=4;created=;modified="_s,
                          .hresult = 0,
                          .errorText = u""_s}));
}

TEST(CopyResultTest, malformedValuesReadAsTheCautiousDefault)
{
    struct Case {
        const char *name;
        std::optional<EncodableMap> reply;
        CopyResult expected;
    };
    // The two baselines: what a reply without content reads as, and what the untouched finished
    // copy reads as. Most cases are stated as a difference from the second.
    const CopyResult absent{};
    const CopyResult ok = reply::copyResultOf(finishedCopy());
    // The good result is copied before the change is applied, so no case alters the baseline of
    // the next. An expectation built this way also claims that every field but the changed one
    // keeps its value.
    const auto with = [&ok](auto change) {
        CopyResult result = ok;
        change(result);
        return result;
    };
    // An unusable status gives error, while the other fields are still read. A wrongly typed byte
    // count becomes none, not 0, and a 32-bit integer is accepted like a 64-bit one. A digest in
    // upper case, of 63 characters or of another type is dropped whole, never repaired. An hresult
    // sent as text falls back to 0, the baseline's own value, hence plain `ok`. An error that is
    // no text is not lost but written out, so 5 becomes "5".
    const Case cases[] = {
        {"no reply", std::nullopt, absent},
        {"an empty map", EncodableMap{}, absent},
        {"a status it does not know", finishedCopy({{"status", "done"}}), with([](CopyResult &r) { r.outcome = ObjectOutcome::error; })},
        {"a status of the wrong case", finishedCopy({{"status", "OK"}}), with([](CopyResult &r) { r.outcome = ObjectOutcome::error; })},
        {"a status that is no text", finishedCopy({{"status", std::int64_t{0}}}),
         with([](CopyResult &r) { r.outcome = ObjectOutcome::error; })},
        {"cancelled", finishedCopy({{"status", "cancelled"}}), with([](CopyResult &r) { r.outcome = ObjectOutcome::cancelled; })},
        {"bytes written as a text", finishedCopy({{"bytesWritten", "4"}}), with([](CopyResult &r) { r.bytesWritten.reset(); })},
        {"bytes written in 32 bits", finishedCopy({{"bytesWritten", std::int32_t{4}}}), ok},
        {"an upper-case digest", finishedCopy({{"sha256", std::string(64, 'A')}}), with([](CopyResult &r) { r.sourceDigest.reset(); })},
        {"a digest cut short", finishedCopy({{"sha256", std::string(63, 'a')}}), with([](CopyResult &r) { r.sourceDigest.reset(); })},
        {"a digest that is no text", finishedCopy({{"sha256", std::int64_t{1}}}), with([](CopyResult &r) { r.sourceDigest.reset(); })},
        {"a stamp that is no text", finishedCopy({{"objectStamp", std::int64_t{4}}}), with([](CopyResult &r) { r.objectStamp.clear(); })},
        {"a sign-extended hresult", finishedCopy({{"hresult", std::int64_t{-2147024784}}}),
         with([](CopyResult &r) { r.hresult = -2147024784; })},
        {"an hresult as a text", finishedCopy({{"hresult", "0x80070070"}}), ok},
        {"an error of null", finishedCopy({{"error", EncodableValue()}}), with([](CopyResult &r) { r.errorText = u"no result"_s; })},
        {"an error that is no text", finishedCopy({{"error", std::int64_t{5}}}), with([](CopyResult &r) { r.errorText = u"5"_s; })},
        {"a holder", finishedCopy({{"holder", "process"}, {"holderProgram", "gphoto2"}}),
         with([](CopyResult &r) { r.holder = DeviceHolder({.kind = HolderKind::process, .program = u"gphoto2"_s}); })},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reply::copyResultOf(c.reply), c.expected) << c.name;
}

TEST(DeleteResultTest, readsTheOutcomeAndWhyLikeACopy)
{
    struct Case {
        std::optional<EncodableMap> reply;
        DeleteResult expected;
    };
    // The expected records name only the fields that leave their defaults. "deleted" sounds like
    // success but is no known status, so it gets the same default outcome as "error", and only its
    // hresult is kept. A missing error likewise leaves the default text, whereas an empty one is
    // stored as empty.
    const Case cases[] = {
        {std::nullopt, DeleteResult{}},
        {EncodableMap{{"status", "ok"}, {"error", ""}}, {.outcome = ObjectOutcome::ok, .errorText = u""_s}},
        {EncodableMap{{"status", "notPermitted"}}, {.outcome = ObjectOutcome::notPermitted}},
        {EncodableMap{{"status", "changed"}, {"error", "the file changed on the device since it was copied"}},
         {.outcome = ObjectOutcome::changed, .errorText = u"the file changed on the device since it was copied"_s}},
        {EncodableMap{{"status", "deleted"}, {"hresult", std::int64_t{-2147024891}}}, {.hresult = -2147024891}},
        {EncodableMap{{"status", "error"}, {"holder", "fileManager"}, {"holderMount", "gphoto2://[usb:001,005]/"}},
         {.holder = DeviceHolder({.kind = HolderKind::fileManager, .mount = u"gphoto2://[usb:001,005]/"_s})}},
    };
    // A case may hold no reply at all, so the optional is tested before it is read for the
    // message.
    for (const Case &c : cases)
        EXPECT_EQ(reply::deleteResultOf(c.reply), c.expected) << (c.reply ? toDebugString(EncodableValue(*c.reply)) : "none");
}

TEST(DeviceListEntryTest, keepsATextIdEvenWhereTheEntryIsMalformed)
{
    struct Case {
        EncodableValue entry;
        std::optional<QString> id;
        std::optional<DeviceInfo> device;
        // Empty for an entry that reads well; otherwise the text saying what was wrong with it.
        std::string malformed;
    };
    // The id is read apart from the rest. The second entry has a bad name and so gives no device,
    // yet "usb#2" is kept and the entry can still be told by its id. With an id of the wrong type
    // there is nothing to keep. An entry that is no map is reported as a fault of the list, not of
    // a device entry, even where it is a bare text that looks like an id.
    const Case cases[] = {
        {EncodableMap{{"id", "usb#1"}, {"friendlyName", "iPhone"}, {"isApple", true}}, u"usb#1"_s,
         DeviceInfo(u"usb#1"_s, u"iPhone"_s, true), ""},
        {EncodableMap{{"id", "usb#2"}, {"friendlyName", std::int64_t{1}}}, u"usb#2"_s, std::nullopt,
         "Malformed device entry: \"friendlyName\" has the wrong type"},
        {EncodableMap{{"id", std::int64_t{7}}}, std::nullopt, std::nullopt, "Malformed device entry: \"id\" has the wrong type"},
        {EncodableList{"usb#1"}, std::nullopt, std::nullopt, "Malformed device list: an entry is not a map"},
        {"usb#1", std::nullopt, std::nullopt, "Malformed device list: an entry is not a map"},
    };
    for (const Case &c : cases) {
        // A malformed entry comes back as a value with its reason and does not throw, so one bad
        // entry need not end the reading of a list.
        const reply::DeviceListEntry entry = reply::deviceListEntryOf(c.entry);
        EXPECT_EQ(entry.id, c.id) << toDebugString(c.entry);
        EXPECT_EQ(entry.device, c.device) << toDebugString(c.entry);
        EXPECT_EQ(entry.malformed, c.malformed) << toDebugString(c.entry);
    }
}
