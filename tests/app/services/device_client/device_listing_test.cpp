// What a listing says the device could not show: items whose folder was not listed whole, and the folders and
// objects it could not read, each read leniently.
#include "app/services/device_client/device_records.h"

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using tarvane::engine::EncodableList;
using tarvane::engine::EncodableMap;
using tarvane::engine::EncodableValue;

namespace {

// A reply with `rows` items named 0, 1, ... and these further keys.
EncodableMap listingReply(std::size_t rows, EncodableMap extra)
{
    // Items travel as columns, one list per property with a value for each row. Each name is its
    // own row number, so the names a test gets back are also the indexes that were marked.
    EncodableList names;
    for (std::size_t row = 0; row < rows; ++row)
        names.emplace_back(std::to_string(row));
    extra.emplace("items", EncodableMap{{"name", names}});
    return extra;
}

// The names of the items whose folder was not listed whole.
std::vector<std::string> incompleteNames(const DeviceListing &listing)
{
    std::vector<std::string> names;
    for (const MediaItem &item : listing.items) {
        // Keeps the order of the listing, so expected names are written in ascending row order
        // whatever order the reply gave the indexes in.
        if (!item.folderListedWhole())
            names.push_back(item.name().toStdString());
    }
    return names;
}

} // namespace

// A bad entry costs only itself: the valid indexes beside it still mark their items, and no item
// is dropped from the listing.
TEST(DeviceListingTest, incompleteItemsMarkOnlyTheIntegerIndexesOfListedItems)
{
    struct Case {
        const char *name;
        EncodableMap extra;
        std::vector<std::string> incomplete;
    };
    // Four items give the indexes 0 to 3, so 4 is just past the end and is ignored like -1, while
    // the 0 beside them still counts. A whole number sent as a double, such as 2.0, is not taken
    // as an index, nor is the text "2".
    const Case cases[] = {
        {"missing", {}, {}},
        {"empty", {{"incompleteItems", EncodableList{}}}, {}},
        {"two of four, either integer width", {{"incompleteItems", EncodableList{std::int64_t{1}, std::int32_t{3}}}}, {"1", "3"}},
        {"out of range or negative", {{"incompleteItems", EncodableList{std::int64_t{4}, std::int64_t{-1}, std::int64_t{0}}}}, {"0"}},
        {"mistyped entries", {{"incompleteItems", EncodableList{"2", 2.0, true, EncodableValue(), std::int64_t{2}}}}, {"2"}},
        {"not a list", {{"incompleteItems", std::int64_t{1}}}, {}},
        {"the same index twice", {{"incompleteItems", EncodableList{std::int64_t{1}, std::int64_t{1}}}}, {"1"}},
    };
    for (const Case &c : cases) {
        const DeviceListing listing = reply::listingOf(listingReply(4, c.extra));
        // Checked first and fatally, since the marks mean nothing if the rows themselves are not
        // all there.
        ASSERT_EQ(listing.items.size(), 4u) << c.name;
        EXPECT_EQ(incompleteNames(listing), c.incomplete) << c.name;
    }
}

// Paths, counts and flags are parallel lists matched by position in the reply. Whatever is wrong
// with a count or flag, its path is kept and the gap is filled, so the lists that come out stay in
// step.
TEST(DeviceListingTest, unreadableFoldersAndObjectsAreReadLeniently)
{
    struct Case {
        const char *name;
        EncodableMap reply;
        // Written in the order of its fields: a number that is 0 throughout this table, the paths,
        // their counts, the objects and the flags. Where the flags are left out, the result is
        // expected to hold none.
        UnreadableParts expected;
    };
    const EncodableList twoPaths{"/A", "/B"};
    // A count is looked up by the path's place in the reply, not among the paths kept: with 9 and
    // "/B" against 1 and 2, the 9 is dropped along with the 1, and "/B" keeps 2. In the last row
    // "/C" still counts as unlisted, because its object lies in "/C/x" and not directly in "/C".
    const Case cases[] = {
        {"counts in step with their paths", {{"unreadablePaths", twoPaths}, {"unreadableListed", EncodableList{std::int64_t{2}, std::int32_t{0}}}},
         {0, {u"/A"_s, u"/B"_s}, {2, 0}, {}}},
        {"no counts", {{"unreadablePaths", twoPaths}}, {0, {u"/A"_s, u"/B"_s}, {0, 0}, {}}},
        {"too few counts", {{"unreadablePaths", twoPaths}, {"unreadableListed", EncodableList{std::int64_t{5}}}}, {0, {u"/A"_s, u"/B"_s}, {5, 0}, {}}},
        {"mistyped and negative counts", {{"unreadablePaths", twoPaths}, {"unreadableListed", EncodableList{"5", std::int64_t{-3}}}},
         {0, {u"/A"_s, u"/B"_s}, {0, 0}, {}}},
        {"counts not a list", {{"unreadablePaths", twoPaths}, {"unreadableListed", std::int64_t{5}}}, {0, {u"/A"_s, u"/B"_s}, {0, 0}, {}}},
        {"a skipped path takes its count along",
         {{"unreadablePaths", EncodableList{std::int64_t{9}, "/B"}}, {"unreadableListed", EncodableList{std::int64_t{1}, std::int64_t{2}}}},
         {0, {u"/B"_s}, {2}, {}}},
        {"counts without paths", {{"unreadableListed", EncodableList{std::int64_t{1}}}}, {}},
        {"objects, mistyped ones passed over", {{"unreadableObjects", EncodableList{"/A/IMG_1.HEIC", std::int64_t{3}, "/A/(object o7)"}}},
         {0, {}, {}, {u"/A/IMG_1.HEIC"_s, u"/A/(object o7)"_s}}},
        {"objects not a list", {{"unreadableObjects", "/A/IMG_1.HEIC"}}, {}},
        {"listing flags in step with their paths", {{"unreadablePaths", twoPaths}, {"unreadableUnlisted", EncodableList{true, false}}},
         {0, {u"/A"_s, u"/B"_s}, {0, 0}, {}, {true, false}}},
        // A flag left out or mistyped: a folder holding a named object was listed; one without was not.
        {"listing flags missing or mistyped",
         {{"unreadablePaths", EncodableList{"/A", "/B", "/C"}}, {"unreadableObjects", EncodableList{"/B/IMG_1.HEIC", "/C/x/IMG_2.HEIC"}},
          {"unreadableUnlisted", EncodableList{std::int64_t{1}}}},
         {0, {u"/A"_s, u"/B"_s, u"/C"_s}, {0, 0, 0}, {u"/B/IMG_1.HEIC"_s, u"/C/x/IMG_2.HEIC"_s}, {true, false, true}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reply::listingOf(c.reply).unreadable, c.expected) << c.name;

    // Without flags at all, the same reading.
    const UnreadableParts unflagged = reply::listingOf({{"unreadablePaths", EncodableList{"/A", "/B"}},
                                                              {"unreadableObjects", EncodableList{"/B/IMG_1.HEIC"}}}).unreadable;
    // With no flags in the reply the list stays empty instead of being filled in, so it must not
    // be indexed by path; isUnlisted works the answer out from the named objects. "/A" has none
    // and is unlisted, "/B" holds one and was listed, which makes the count 1.
    EXPECT_TRUE(unflagged.unlisted.empty());
    EXPECT_TRUE(unflagged.isUnlisted(0));
    EXPECT_FALSE(unflagged.isUnlisted(1));
    EXPECT_EQ(unflagged.unlistedCount(), 1);
}

// The reply may name only some of the files it counts, so the total is the larger of the count
// sent and the number of names read.
TEST(DeviceListingTest, otherFilesAreReadLenientlyAndCountAtLeastThoseNamed)
{
    const EncodableList two{"/Internal Storage/DCIM/100APPLE/IMG_0001.XMP", "/Internal Storage/DCIM/100APPLE/notes.txt"};
    // The same two paths as above, in the type the parsed result holds.
    const QStringList twoPaths{u"/Internal Storage/DCIM/100APPLE/IMG_0001.XMP"_s, u"/Internal Storage/DCIM/100APPLE/notes.txt"_s};
    struct Case {
        const char *name;
        EncodableMap reply;
        OtherFiles expected;
    };
    // Two names with a count of 5000 give 5000; with -4, a mistyped count or none, they give 2. A
    // name that cannot be read does not lower the count: three entries with one usable name still
    // make 3.
    const Case cases[] = {
        {"missing: an older host", {}, {}},
        {"named and counted", {{"otherFiles", two}, {"otherFilesCount", std::int64_t{2}}}, {2, twoPaths}},
        {"more than named, either integer width", {{"otherFiles", two}, {"otherFilesCount", std::int32_t{5000}}}, {5000, twoPaths}},
        {"counted, none named", {{"otherFiles", EncodableList{}}, {"otherFilesCount", std::int64_t{3}}}, {3, {}}},
        {"count missing", {{"otherFiles", two}}, {2, twoPaths}},
        {"count mistyped", {{"otherFiles", two}, {"otherFilesCount", "7"}}, {2, twoPaths}},
        {"count below those named, or negative", {{"otherFiles", two}, {"otherFilesCount", std::int64_t{-4}}}, {2, twoPaths}},
        {"mistyped names passed over",
         {{"otherFiles", EncodableList{std::int64_t{1}, "/Internal Storage/DCIM/a.XMP", EncodableValue()}}, {"otherFilesCount", std::int64_t{3}}},
         {3, {u"/Internal Storage/DCIM/a.XMP"_s}}},
        {"names not a list", {{"otherFiles", "/Internal Storage/DCIM/a.XMP"}, {"otherFilesCount", std::int64_t{1}}}, {1, {}}},
    };
    for (const Case &c : cases) {
        // Two real items go along with every reply, so the size check below can show that other
        // files neither join the items nor push any out.
        const DeviceListing listing = reply::listingOf(listingReply(2, c.reply));
        EXPECT_EQ(listing.otherFiles, c.expected) << c.name;
        EXPECT_EQ(listing.items.size(), 2u) << c.name << ": no item among them";
    }
}

TEST(DeviceListingTest, theRouteToTheDeviceIsReadWhenTheHostSaysIt)
{
    const EncodableMap said{{"port", "usb:001,005"}, {"library", "libgphoto2 2.5.30"}};
    // The parentheses around the expected route keep the macro from splitting it at the comma
    // between its braces.
    EXPECT_EQ(reply::listingOf(said).route, (DeviceRoute{u"usb:001,005"_s, u"libgphoto2 2.5.30"_s}));
    // Absent keys leave the route at its default value, so a host that does not send them is no
    // error.
    EXPECT_EQ(reply::listingOf({}).route, DeviceRoute{}) << "a simulated phone, or an older host";
}
