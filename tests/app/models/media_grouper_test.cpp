/*
 * Pins how a device listing is folded into units: a leading still or video, the video paired with
 * it, and the extra files that go along. Files are written as short folder:name texts, turned into
 * MediaItems, grouped, and turned back into text, so a whole result is compared as a list of
 * strings. The group key is tested on its own first, since files are brought together by that key.
 * The later tests cover the order of files inside a unit and names flagged as escaped.
 */
#include "app/models/media_grouper.h"

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;

namespace {

// "F:IMG_0001.HEIC" is the file IMG_0001.HEIC in device folder F; the object id is the whole text.
MediaItem item(const QString &spec)
{
    // A spec needs its colon: without one, parts.at(1) is out of range. The folder may hold
    // slashes, as in f/g:a.jpg, but not a colon.
    const auto parts = spec.split(u':');
    return MediaItem({.objectId = spec, .name = parts.at(1), .parentPath = parts.at(0)});
}

// Keeps the order of the specs, because grouping depends on it: the order decides which still
// leads a unit and which unit comes first.
std::vector<MediaItem> listing(const QStringList &specs)
{
    std::vector<MediaItem> items;
    for (const QString &spec : specs)
        items.push_back(item(spec));
    return items;
}

// A unit written as "primary + paired [extra, extra]" with object ids, "-" for no pairing.
QString describe(const MediaUnit &unit)
{
    QStringList extras;
    for (const MediaItem &extra : unit.extras())
        extras << extra.objectId();
    return unit.primary().objectId() + u" + "_s + (unit.paired() ? unit.paired()->objectId() : u"-"_s) + u" ["_s
        + extras.join(u", "_s) + u']';
}

QStringList describe(const std::vector<MediaUnit> &units)
{
    QStringList lines;
    for (const MediaUnit &unit : units)
        lines << describe(unit);
    return lines;
}

} // namespace

TEST(MediaGrouperTest, groupKeyFoldsEditedAndOriginalNames)
{
    struct Case {
        QString spec;
        QString key;
    };
    const Case cases[] = {
        {u"F:IMG_0001.HEIC"_s, u"F/IMG_0001"_s},  {u"F:IMG_0001.MOV"_s, u"F/IMG_0001"_s},
        {u"F:IMG_0001.AAE"_s, u"F/IMG_0001"_s},   {u"F:IMG_E0001.JPG"_s, u"F/IMG_0001"_s},
        {u"F:img_o0001.jpeg"_s, u"F/IMG_0001"_s}, {u"F:IMG_E12A.JPG"_s, u"F/IMG_E12A"_s},
        {u"G:IMG_0001.HEIC"_s, u"G/IMG_0001"_s},  {u"F:IMG_E.JPG"_s, u"F/IMG_E"_s},
        {u"F:IMG_X0001.JPG"_s, u"F/IMG_X0001"_s}, {u"F:README"_s, u"F/README"_s},
        {u"F:.png"_s, u"F/"_s},                   {u"F:clip.mp4.aae"_s, u"F/CLIP.MP4"_s},
        {u"f/g:a.jpg"_s, u"f/g/A"_s},             {u"F:IMG_E٣.JPG"_s, u"F/IMG_E٣"_s}, // non-ASCII digit
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaGrouper::groupKeyFor(item(c.spec)), c.key) << c.spec.toStdString();
}

// The first still listed becomes the primary and the first video pairs with it; a further video is
// a unit of its own. With no still, the first video leads and the other videos are its extras.
// Sidecars join as extras, or stand alone when the group has nothing else.
TEST(MediaGrouperTest, groupsFollowTheStillVideoSidecarRules)
{
    struct Case {
        const char *rule;
        QStringList listing;
        QStringList units;
    };
    const Case cases[] = {
        {"live photo with edit file", {u"F:IMG_0001.HEIC"_s, u"F:IMG_0001.MOV"_s, u"F:IMG_0001.AAE"_s},
         {u"F:IMG_0001.HEIC + F:IMG_0001.MOV [F:IMG_0001.AAE]"_s}},
        {"edited twin travels as an extra", {u"F:IMG_0002.HEIC"_s, u"F:IMG_E0002.HEIC"_s, u"F:IMG_0002.AAE"_s},
         {u"F:IMG_0002.HEIC + - [F:IMG_E0002.HEIC, F:IMG_0002.AAE]"_s}},
        {"listing order picks the primary", {u"F:IMG_E0002.HEIC"_s, u"F:IMG_0002.HEIC"_s, u"F:IMG_0002.AAE"_s},
         {u"F:IMG_E0002.HEIC + - [F:IMG_0002.HEIC, F:IMG_0002.AAE]"_s}},
        {"extra videos next to a still are units of their own", {u"F:IMG_0003.JPG"_s, u"F:IMG_0003.MOV"_s, u"F:IMG_0003.MP4"_s},
         {u"F:IMG_0003.JPG + F:IMG_0003.MOV []"_s, u"F:IMG_0003.MP4 + - []"_s}},
        {"videos without a still form one unit", {u"F:IMG_0004.MOV"_s, u"F:IMG_0004.MP4"_s},
         {u"F:IMG_0004.MOV + - [F:IMG_0004.MP4]"_s}},
        {"videos without a still take the sidecars", {u"F:IMG_0009.AAE"_s, u"F:IMG_0009.MOV"_s},
         {u"F:IMG_0009.MOV + - [F:IMG_0009.AAE]"_s}},
        {"a lone sidecar", {u"F:IMG_0005.AAE"_s}, {u"F:IMG_0005.AAE + - []"_s}},
        {"sidecars alone are one unit each", {u"F:IMG_0005.AAE"_s, u"F:img_0005.aae"_s},
         {u"F:IMG_0005.AAE + - []"_s, u"F:img_0005.aae + - []"_s}},
        {"a screenshot counts as a still", {u"F:IMG_0006.MOV"_s, u"F:IMG_0006.PNG"_s},
         {u"F:IMG_0006.PNG + F:IMG_0006.MOV []"_s}},
        {"folders keep groups apart", {u"A:IMG_0007.HEIC"_s, u"B:IMG_0007.HEIC"_s},
         {u"A:IMG_0007.HEIC + - []"_s, u"B:IMG_0007.HEIC + - []"_s}},
        {"other files go nowhere", {u"F:IMG_0008.TXT"_s, u"F:IMG_0008.JPG"_s, u"F:README"_s},
         {u"F:IMG_0008.JPG + - []"_s}},
        {"units in first-seen key order", {u"F:A.JPG"_s, u"F:B.JPG"_s, u"F:A.MOV"_s},
         {u"F:A.JPG + F:A.MOV []"_s, u"F:B.JPG + - []"_s}},
        {"an empty listing", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(MediaGrouper::group(listing(c.listing))), c.units) << c.rule;
}

TEST(MediaGrouperTest, unitItemsComeInHandlingOrder)
{
    const auto units = MediaGrouper::group(listing({u"F:IMG_1.MOV"_s, u"F:IMG_1.AAE"_s, u"F:IMG_E1.JPG"_s, u"F:IMG_1.JPG"_s}));
    // Has to stop the test on a wrong count, as front() on an empty vector is undefined.
    ASSERT_EQ(units.size(), 1u);
    QStringList order;
    for (const MediaItem &i : units.front().items())
        order << i.objectId();
    // The sidecar is listed before both stills, yet the unit gives the primary, its paired video,
    // the extra still and then the sidecar.
    EXPECT_EQ(order, QStringList({u"F:IMG_E1.JPG"_s, u"F:IMG_1.MOV"_s, u"F:IMG_1.JPG"_s, u"F:IMG_1.AAE"_s}));
}

// Names whose bytes were not valid text arrive escaped ("\x80"): two that differ only in such bytes are two
// groups, one escaped name never joins a valid name that reads the same, and escaped halves of one pair still
// pair.
TEST(MediaGrouperTest, escapedNamesGroupOnlyWithNamesEscapedAlike)
{
    const auto escaped = [](const QString &objectId, const QString &name, bool nameEscaped) {
        return MediaItem({.objectId = objectId, .name = name, .parentPath = u"F"_s, .nameEscaped = nameEscaped});
    };
    const std::vector<MediaItem> items{
        escaped(u"a"_s, u"IMG_\\x80.HEIC"_s, true),
        escaped(u"b"_s, u"IMG_\\x81.HEIC"_s, true),
        escaped(u"c"_s, u"IMG_\\x80.MOV"_s, true),
        escaped(u"d"_s, u"IMG_\\x80.MOV"_s, false),
    };
    // c and d have the same name text and differ in the flag. So c pairs with a, while d, a video
    // with no still in its group, is a unit of its own.
    EXPECT_EQ(describe(MediaGrouper::group(items)), QStringList({u"a + c []"_s, u"b + - []"_s, u"d + - []"_s}));
}
