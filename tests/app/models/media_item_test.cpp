/*
 * Checks what a MediaItem makes of the raw values a device reports. The file kind is tested
 * directly from names; the other fields go through a full listing reply, so the decoding of the
 * reply is exercised together with the item. Values of an unexpected type must not fail the
 * listing: they turn into text, an empty text, zero or no date, depending on the field.
 */
#include "app/models/media_item.h"
#include "app/services/device_client/device_records.h"

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using tarvane::engine::EncodableList;
using tarvane::engine::EncodableMap;
using tarvane::engine::EncodableValue;

// Only the last extension counts, so clip.mp4.aae is a sidecar and photo.jpg.txt is other. A name
// that is nothing but an extension, such as .png, still has a kind; a trailing dot leaves an empty
// extension and gives other.
TEST(MediaKindTest, kindFollowsTheTextAfterTheLastDotInLowerCase)
{
    struct Case {
        const char16_t *name;
        MediaKind expected;
    };
    const Case cases[] = {
        {u"IMG_0001.HEIC", MediaKind::photo},   {u"img_0001.jpg", MediaKind::photo},
        {u"IMG_0001.Jpeg", MediaKind::photo},   {u"IMG_0001.heif", MediaKind::photo},
        {u"x.DNG", MediaKind::photo},           {u"x.gif", MediaKind::photo},
        {u"x.tif", MediaKind::photo},           {u"x.TIFF", MediaKind::photo},
        {u"IMG_0001.PNG", MediaKind::screenshot}, {u".png", MediaKind::screenshot},
        {u"IMG_0001.MOV", MediaKind::video},    {u"x.mp4", MediaKind::video},
        {u"x.M4V", MediaKind::video},           {u"IMG_0001.AAE", MediaKind::sidecar},
        {u"clip.mp4.aae", MediaKind::sidecar},  {u"archive.tar.gz", MediaKind::other},
        {u"README", MediaKind::other},          {u"IMG_0001.", MediaKind::other},
        {u"", MediaKind::other},                {u"photo.jpg.txt", MediaKind::other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaKind::fromFileName(QString::fromUtf16(c.name)), c.expected) << QString::fromUtf16(c.name).toStdString();
}

namespace {

// Reads one listing entry, given as field -> value, through a one-row listing reply.
MediaItem readEntry(const EncodableMap &entry)
{
    // The reply is laid out by column, one list of values per field. A list of one value for each
    // field therefore makes a listing of one row.
    EncodableMap columns;
    for (const auto &[field, value] : entry)
        columns.emplace(field, EncodableList{value});
    const DeviceListing listing = reply::listingOf(EncodableMap{{"items", columns}});
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The empty item
    // returned below keeps front() from being called on an empty list.
    EXPECT_EQ(listing.items.size(), 1u) << toDebugString(columns);
    return listing.items.empty() ? MediaItem({}) : listing.items.front();
}

} // namespace

TEST(MediaItemTest, listingEntryReadsEachFieldLeniently)
{
    const MediaItem full = readEntry(EncodableMap{
        {"objectId", "o17"},
        {"name", "IMG_0001.HEIC"},
        {"parentPath", "/Internal Storage/DCIM/100APPLE"},
        {"size", std::int64_t{123456}},
        {"date", "2023-07-01T08:05:09"},
    });
    EXPECT_EQ(full.objectId(), u"o17"_s);
    EXPECT_EQ(full.name(), u"IMG_0001.HEIC"_s);
    EXPECT_EQ(full.parentPath(), u"/Internal Storage/DCIM/100APPLE"_s);
    EXPECT_EQ(full.size(), 123456);
    EXPECT_EQ(full.date(), QDateTime(QDate(2023, 7, 1), QTime(8, 5, 9), Qt::LocalTime));
    EXPECT_EQ(full.kind(), MediaKind::photo);

    // A null value still counts as a row, so the listing has one item, and the fields left out
    // take their defaults.
    const MediaItem empty = readEntry({{"objectId", EncodableValue()}});
    EXPECT_EQ(empty.objectId(), QString());
    EXPECT_EQ(empty.name(), QString());
    EXPECT_EQ(empty.kind(), MediaKind::other);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.date(), std::nullopt);

    // Numbers of either width become text in the text fields, but the size does not go the other
    // way and parse a text.
    const MediaItem odd = readEntry(EncodableMap{
        {"objectId", std::int64_t{17}},
        {"name", EncodableValue()},
        {"parentPath", std::int32_t{5}},
        {"size", "4096"},
    });
    EXPECT_EQ(odd.objectId(), u"17"_s);
    EXPECT_EQ(odd.name(), QString());
    EXPECT_EQ(odd.parentPath(), u"5"_s);
    EXPECT_EQ(odd.size(), 0) << "a size given as text is not a size";

    // Fractions, null and booleans count as no size; both integer widths are accepted.
    for (const EncodableValue &size : {EncodableValue(3.5), EncodableValue(), EncodableValue(true)})
        EXPECT_EQ(readEntry(EncodableMap{{"size", size}}).size(), 0) << toDebugString(size);
    EXPECT_EQ(readEntry(EncodableMap{{"size", std::int32_t{77}}}).size(), 77);
}

TEST(MediaItemTest, dateReadsIsoTextsAndNothingElse)
{
    const auto local = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
    };
    // Expected values are converted to the machine's own zone, so the table holds wherever the
    // test runs.
    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toLocalTime();
    };
    struct Case {
        EncodableValue value;
        std::optional<QDateTime> expected;
    };
    // A text without an offset is local time; one with an offset names an instant. 11:30:12+02:00,
    // 04:00:12-0530 and 10:30:12+01 all come to 09:30:12 UTC. A fraction keeps milliseconds, so
    // ,123456 gives 123. Impossible dates, hours or offsets, trailing text and plain numbers give
    // no date.
    const Case cases[] = {
        {"2024-03-15T09:30:12", local(2024, 3, 15, 9, 30, 12)},   // the host's form: local time
        {"2024-03-15 09:30:12", local(2024, 3, 15, 9, 30, 12)},
        {"2024-03-15T09:30", local(2024, 3, 15, 9, 30, 0)},
        {"2024-03-15", local(2024, 3, 15, 0, 0, 0)},
        {"2024-03-15T09:30:12.5", local(2024, 3, 15, 9, 30, 12, 500)},
        {"2024-03-15T09:30:12,123456", local(2024, 3, 15, 9, 30, 12, 123)},
        {"2024-03-15T09:30:12Z", utc(2024, 3, 15, 9, 30, 12)},
        {"2024-03-15T11:30:12+02:00", utc(2024, 3, 15, 9, 30, 12)},
        {"2024-03-15T04:00:12-0530", utc(2024, 3, 15, 9, 30, 12)},
        {"2024-03-15T10:30:12+01", utc(2024, 3, 15, 9, 30, 12)},
        {"", std::nullopt},
        {"no date", std::nullopt},
        {"2024-02-30T10:00:00", std::nullopt},
        {"2024-03-15T25:00:00", std::nullopt},
        {"2024-03-15T09:30:12+25:00", std::nullopt},
        {"2024-03-15T09:30:12 trailing", std::nullopt},
        {std::int64_t{1710495012}, std::nullopt},
        {EncodableValue(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readEntry(EncodableMap{{"date", c.value}}).date(), c.expected) << toDebugString(c.value);
}
