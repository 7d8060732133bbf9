// Choosing among the device's groups: what is chosen at first, the totals as the choice changes, new marks that
// keep what the user chose, and finding a group again by its key.
#include "app/models/group_choice.h"

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;

namespace {

MediaItem item(const QString &id, const QString &name, std::int64_t size)
{
    return MediaItem({.objectId = id, .name = name, .parentPath = u"/DCIM"_s, .size = size});
}

// The totals in the tests come from these groups: 2 files with 30 bytes, 1 file with 5, and 3
// files with 16, so 6 files and 51 bytes in all.
std::shared_ptr<const std::vector<MediaUnit>> threeGroups()
{
    return std::make_shared<const std::vector<MediaUnit>>(std::vector<MediaUnit>{
        MediaUnit(item(u"a"_s, u"IMG_1.HEIC"_s, 10), item(u"a2"_s, u"IMG_1.MOV"_s, 20)),
        MediaUnit(item(u"b"_s, u"IMG_2.JPG"_s, 5)),
        MediaUnit(item(u"c"_s, u"IMG_3.JPG"_s, 7), std::nullopt, {item(u"c2"_s, u"IMG_E3.JPG"_s, 8), item(u"c3"_s, u"IMG_3.AAE"_s, 1)}),
    });
}

} // namespace

// A group already there is not chosen at first, any other is. Without the second group the totals
// are 51 - 5 = 46 bytes in 5 files.
TEST(GroupChoiceTest, newGroupsAreChosenAtFirstAndTheTotalsFollowEachChange)
{
    const std::vector<bool> unknown;
    GroupChoice unmarked(threeGroups(), unknown);
    EXPECT_FALSE(unmarked.thereKnown());
    EXPECT_EQ(unmarked.totals(), (GroupChoice::Totals{.groups = 3, .newGroups = 3, .files = 6, .bytes = 51}))
        << "while the folders are not looked at, every group counts as new";

    GroupChoice choice(threeGroups(), {false, true, false});
    EXPECT_EQ(choice.totals(), (GroupChoice::Totals{.groups = 2, .newGroups = 2, .files = 5, .bytes = 46}));
    EXPECT_FALSE(choice.changedByUser());

    // The revision must differ after a change, so that a holder of the old number can tell its
    // totals are out of date.
    const std::uint64_t before = choice.revision();
    const std::size_t secondAndThird[] = {1, 2, 7}; // 7 is no group: ignored
    choice.choose(secondAndThird, false);
    EXPECT_NE(choice.revision(), before);
    EXPECT_TRUE(choice.changedByUser());
    EXPECT_EQ(choice.totals(), (GroupChoice::Totals{.groups = 1, .newGroups = 1, .files = 2, .bytes = 30}));

    // chooseAll() also takes the group that is already there, so groups rises to 3 while newGroups
    // stays at 2.
    choice.chooseAll();
    EXPECT_EQ(choice.totals(), (GroupChoice::Totals{.groups = 3, .newGroups = 2, .files = 6, .bytes = 51}));
    choice.chooseNone();
    EXPECT_EQ(choice.totals(), GroupChoice::Totals{});
    choice.chooseNew();
    EXPECT_EQ(choice.totals(), (GroupChoice::Totals{.groups = 2, .newGroups = 2, .files = 5, .bytes = 46}));
}

TEST(GroupChoiceTest, newMarksKeepWhatTheUserChoseAndGroupsAreFoundAgainByTheirFirstFile)
{
    GroupChoice choice(threeGroups(), {false, false, false});
    const std::size_t first[] = {0};
    choice.choose(first, false);

    // The folders were counted again: the third group is there now.
    const GroupChoice marked = choice.marked({false, false, true});
    // marked() returns a new choice and carries the user's selection over. The third group stays
    // chosen though it is there now, whereas a fresh choice with these marks would leave it out.
    EXPECT_TRUE(marked.isThere(2));
    EXPECT_FALSE(marked.isChosen(0)) << "what the user cleared stays cleared";
    EXPECT_TRUE(marked.isChosen(1));
    EXPECT_TRUE(marked.isChosen(2));
    // Groups two and three are chosen: 1 + 3 files and 5 + 16 bytes. Only the second still counts
    // as new.
    EXPECT_EQ(marked.totals(), (GroupChoice::Totals{.groups = 2, .newGroups = 1, .files = 4, .bytes = 21}));
    EXPECT_TRUE(marked.changedByUser());

    EXPECT_FALSE(marked.isChosenKey(u"a"_s));
    EXPECT_TRUE(marked.isChosenKey(u"b"_s));
    EXPECT_FALSE(marked.isChosenKey(u"a2"_s)) << "a group is known by its first file only";
    EXPECT_FALSE(marked.isChosenKey(u"zz"_s));

    // One mark for three groups cannot be matched up, so the whole list is ignored, not just the
    // missing part.
    const GroupChoice wrongMarks(threeGroups(), {true});
    EXPECT_FALSE(wrongMarks.thereKnown()) << "marks that do not fit the groups are no marks";
}

// The groups of a listing that grew, or that was grouped again in another order: what the user chose stays with each
// group found again; the groups that are new to the choice are chosen as a new choice chooses them.
TEST(GroupChoiceTest, aChoiceCarriedToItsListingGrownOrRegroupedKeepsWhatTheUserChose)
{
    const auto first = std::make_shared<const std::vector<MediaUnit>>(std::vector<MediaUnit>{
        MediaUnit(item(u"a"_s, u"IMG_1.JPG"_s, 1)), MediaUnit(item(u"b"_s, u"IMG_2.JPG"_s, 1))});
    const std::vector<MediaUnit> more{MediaUnit(item(u"c"_s, u"IMG_3.JPG"_s, 1)), MediaUnit(item(u"d"_s, u"IMG_4.JPG"_s, 1))};
    std::vector<MediaUnit> grownUnits = *first;
    grownUnits.insert(grownUnits.end(), more.begin(), more.end());
    const auto grown = std::make_shared<const std::vector<MediaUnit>>(grownUnits);
    // The same four groups in another order, "a" no longer first or last.
    const auto regrouped = std::make_shared<const std::vector<MediaUnit>>(
        std::vector<MediaUnit>{grownUnits[3], grownUnits[0], grownUnits[2], grownUnits[1]});

    GroupChoice untouched(first, {});
    GroupChoice chosen(first, {});
    const std::size_t firstGroup[] = {0};
    chosen.choose(firstGroup, false);
    const struct {
        const char *what;
        const GroupChoice &from;
        std::shared_ptr<const std::vector<MediaUnit>> to;
        std::vector<bool> there;
        QStringList chosenKeys;
    } cases[] = {
        {"grown", chosen, grown, {}, {u"b"_s, u"c"_s, u"d"_s}},
        {"regrouped", chosen, regrouped, {}, {u"b"_s, u"c"_s, u"d"_s}},
        {"regrouped with marks", chosen, regrouped, {false, false, true, false}, {u"b"_s, u"d"_s}},
        {"never changed by the user", untouched, regrouped, {}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const GroupChoice carried = c.from.carriedTo(c.to, c.there);
        ASSERT_EQ(carried.size(), 4u);
        QStringList keys;
        for (std::size_t unit = 0; unit < carried.size(); ++unit) {
            if (carried.isChosen(unit))
                keys << GroupChoice::groupKey(carried.units()[unit]);
        }
        keys.sort();
        EXPECT_EQ(keys, c.chosenKeys);
        EXPECT_EQ(carried.changedByUser(), c.from.changedByUser());
    }
}
