// The home screen's grid of the device's groups: how it sorts and heads them, what a screen reader hears, and
// choosing with the mouse and the keyboard on the real view over the real controller.
#include "app/models/amount_text.h"
#include "app/services/preview_cache.h"
#include "app/views/confirm_dialog.h"
#include "app/views/elements/larger_view.h"
#include "app/views/elements/picture_grid_model.h"
#include "app/views/elements/picture_grid_view.h"
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "tests/app/views/view_test_support.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QLabel>

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::waitUntil;

// Builds a listed file whose id comes from its name, so two items are distinct only if their names
// are. Each is 1000 bytes, which makes the sizes in the tooltips easy to foresee: one file gives 1
// KB, two give 2 KB. Without a date the item belongs to the undated groups.
MediaItem item(const QString &name, std::optional<QDateTime> date = std::nullopt)
{
    return MediaItem({.objectId = u"id-"_s + name, .name = name, .parentPath = u"/DCIM/100APPLE"_s, .size = 1000, .date = date});
}

// The hour defaults to noon, so two items of one day share the same moment unless a test gives an
// hour. The order of ties rests on that.
QDateTime at(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// Every row as the model lists it: a heading as "# title", a tile as its name.
QStringList rowsOf(const PictureGridModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Rows count headings and tiles alike, so a wrong heading and a tile out of place both
        // show up in one comparison of lists.
        const QModelIndex index = model.index(row);
        const bool heading = index.data(PictureGridModel::isHeadingRole).toBool();
        rows << (heading ? u"# "_s : QString()) + index.data().toString();
    }
    return rows;
}

// Tests the model alone, without a view or a controller. The six groups are built so that each
// rule has its case: a live photo, an edited photo, a lone video, another year, a group without a
// date and two groups of the same moment.
class PictureGridModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto units = std::make_shared<std::vector<MediaUnit>>();
        // Two hours before the other groups of 7 March, so it must come last of that day. The
        // second item is the movie that makes it a live photo.
        units->push_back(MediaUnit(item(u"IMG_0001.HEIC"_s, at(2024, 3, 7, 10)), item(u"IMG_0001.MOV"_s, at(2024, 3, 7, 10))));
        // The third argument holds the group's other files; the IMG_E file in it is what makes
        // this an edited photo.
        units->push_back(MediaUnit(item(u"IMG_0002.HEIC"_s, at(2024, 3, 7)), std::nullopt, {item(u"IMG_E0002.HEIC"_s)}));
        units->push_back(MediaUnit(item(u"IMG_0003.MOV"_s, at(2024, 3, 20))));
        units->push_back(MediaUnit(item(u"IMG_0004.JPG"_s, at(2023, 12, 31))));
        units->push_back(MediaUnit(item(u"IMG_0005.PNG"_s)));
        units->push_back(MediaUnit(item(u"IMG_0006.JPG"_s, at(2024, 3, 7)))); // the same moment as IMG_0002, listed later
        // One mark per group in listing order, true where the group is already imported: here only
        // IMG_0002. Such a group starts out not chosen, which is why March later reads 3 of 4.
        choice = GroupChoice(std::move(units), {false, true, false, false, false, false});
    }

    // The models in these tests read this very object, so a test changes it in place and the model
    // sees the change.
    GroupChoice choice;
};

TEST_F(PictureGridModelTest, groupsAreShownNewestFirstUnderTheLayoutsHeadingsWithUndatedOnesLast)
{
    // IMG_0003 is of 20 March. IMG_0006 and IMG_0002 are both of 7 March at noon, and of such a
    // tie the one listed later comes first. IMG_0001 is of 10:00 that day and ends the month.
    const QStringList march = {u"IMG_0003"_s, u"IMG_0006"_s, u"IMG_0002"_s, u"IMG_0001"_s};
    const QStringList undated = {u"# No date"_s, u"IMG_0005"_s};
    // The flat layout is headed by month just like yearMonth. By day, IMG_0003 gets a heading of
    // its own, so march.mid(1) is the rest of the month, the three groups of 7 March.
    const struct {
        FolderLayout layout;
        QStringList rows;
    } cases[] = {
        {FolderLayout::year, QStringList{u"# 2024"_s} + march + QStringList{u"# 2023"_s, u"IMG_0004"_s} + undated},
        {FolderLayout::yearMonth, QStringList{u"# March 2024"_s} + march + QStringList{u"# December 2023"_s, u"IMG_0004"_s} + undated},
        {FolderLayout::flat, QStringList{u"# March 2024"_s} + march + QStringList{u"# December 2023"_s, u"IMG_0004"_s} + undated},
        {FolderLayout::day, QStringList{u"# 20 March 2024"_s, u"IMG_0003"_s, u"# 7 March 2024"_s} + march.mid(1)
                                + QStringList{u"# 31 December 2023"_s, u"IMG_0004"_s} + undated},
    };
    // One model goes through all the layouts, so each rebuild has to replace the rows of the one
    // before.
    PictureGridModel model(choice);
    for (const auto &c : cases) {
        model.rebuild(c.layout);
        EXPECT_EQ(rowsOf(model), c.rows) << c.layout.name().toStdString();
        EXPECT_TRUE(model.isBuiltFrom(choice, c.layout));
        // Rows and tiles map onto each other both ways.
        for (int tile = 0; tile < model.tileCount(); ++tile)
            EXPECT_EQ(model.tileOfRow(model.tileRow(tile)), tile) << c.layout.name().toStdString();
    }
}

TEST_F(PictureGridModelTest, aScreenReaderHearsEachGroupsKindDateAndMarkAndEachDatesChoice)
{
    PictureGridModel model(choice);
    model.rebuild(FolderLayout::yearMonth);
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row).data(Qt::AccessibleTextRole).toString();
    // The heading counts chosen groups, not new ones. The two agree here only because the choice
    // begins with the new groups: IMG_0002 is already imported, so 3 of March's 4 are chosen.
    EXPECT_EQ(names, (QStringList{u"March 2024, 3 of 4 chosen"_s, u"IMG_0003, video, 20 March 2024, new"_s,
                                  u"IMG_0006, photo, 7 March 2024, new"_s,
                                  u"IMG_0002, edited photo, 7 March 2024, already imported"_s,
                                  u"IMG_0001, live photo, 7 March 2024, new"_s, u"December 2023, 1 of 1 chosen"_s,
                                  u"IMG_0004, photo, 31 December 2023, new"_s, u"No date, 1 of 1 chosen"_s,
                                  u"IMG_0005, photo, no date, new"_s}));
    // Row 0 is March's heading, partly checked at 3 of 4. Row 3 is IMG_0002, the one group not
    // chosen.
    EXPECT_EQ(model.index(0).data(Qt::CheckStateRole), Qt::PartiallyChecked);
    EXPECT_EQ(model.index(3).data(Qt::CheckStateRole), Qt::Unchecked);

    // The choice is read as it is now: no rebuild for a change of it.
    choice.chooseAll();
    // Choosing all takes in IMG_0002 too, although it is already imported, so the count goes from
    // 3 to 4 and the heading is fully checked.
    EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), u"March 2024, 4 of 4 chosen"_s);
    EXPECT_EQ(model.index(0).data(Qt::CheckStateRole), Qt::Checked);
}

TEST_F(PictureGridModelTest, aTilesTooltipAndDescriptionGiveItsNameDateSizeKindAndOtherFiles)
{
    PictureGridModel model(choice);
    model.rebuild(FolderLayout::yearMonth);
    // Matches the text shown, so the name goes without its extension. If nothing matches, the
    // failure is recorded and an invalid index returned, and the caller's comparisons then fail
    // too.
    const auto tileNamed = [&](const QString &name) {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row).data().toString() == name)
                return model.index(row);
        }
        ADD_FAILURE() << name.toStdString();
        return QModelIndex();
    };
    // IMG_0001 and IMG_0002 have two files of 1000 bytes each and so read 2 KB; the others have
    // one file and read 1 KB. The description leaves out the kind and the mark, because the
    // accessible text of the same tile already says them.
    const struct {
        const char *name;
        QString tooltip;
        QString description;
    } cases[] = {
        {"IMG_0001", u"IMG_0001.HEIC\nLive photo \u00b7 7 March 2024 10:00 \u00b7 2 KB\nNew\nWith its movie IMG_0001.MOV"_s,
         u"7 March 2024 at 10:00, 2 KB, with IMG_0001.MOV"_s},
        {"IMG_0002", u"IMG_0002.HEIC\nEdited photo \u00b7 7 March 2024 12:00 \u00b7 2 KB\nAlready imported\nWith IMG_E0002.HEIC"_s,
         u"7 March 2024 at 12:00, 2 KB, with IMG_E0002.HEIC"_s},
        {"IMG_0003", u"IMG_0003.MOV\nVideo \u00b7 20 March 2024 12:00 \u00b7 1 KB\nNew"_s, u"20 March 2024 at 12:00, 1 KB"_s},
        {"IMG_0005", u"IMG_0005.PNG\nPhoto \u00b7 No date \u00b7 1 KB\nNew"_s, u"no date, 1 KB"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex index = tileNamed(QString::fromLatin1(c.name));
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), c.tooltip);
        EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), c.description);
    }
}

TEST_F(PictureGridModelTest, aFilterShowsItsKindAndLeavesOutImportedGroupsWhenAsked)
{
    PictureGridModel model(choice);
    using Kind = GridFilter::Kind;
    // A heading goes when the filter leaves nothing under it: with videos only March stays, with
    // screenshots only the undated section. Hiding imported groups takes away just IMG_0002, so
    // the screenshots look the same with and without it.
    const struct {
        GridFilter filter;
        QStringList rows;
    } cases[] = {
        {{}, {u"# March 2024"_s, u"IMG_0003"_s, u"IMG_0006"_s, u"IMG_0002"_s, u"IMG_0001"_s, u"# December 2023"_s, u"IMG_0004"_s, u"# No date"_s, u"IMG_0005"_s}},
        // A live photo and an edited one are photos; a PNG is a screenshot.
        {{.kind = Kind::photos}, {u"# March 2024"_s, u"IMG_0006"_s, u"IMG_0002"_s, u"IMG_0001"_s, u"# December 2023"_s, u"IMG_0004"_s}},
        {{.kind = Kind::photos, .hideImported = true}, {u"# March 2024"_s, u"IMG_0006"_s, u"IMG_0001"_s, u"# December 2023"_s, u"IMG_0004"_s}},
        {{.kind = Kind::videos}, {u"# March 2024"_s, u"IMG_0003"_s}},
        {{.kind = Kind::screenshots}, {u"# No date"_s, u"IMG_0005"_s}},
        {{.kind = Kind::screenshots, .hideImported = true}, {u"# No date"_s, u"IMG_0005"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(GridFilter::label(c.filter.kind).toStdString() + (c.filter.hideImported ? " hiding imported" : ""));
        model.rebuild(FolderLayout::yearMonth, c.filter);
        EXPECT_EQ(rowsOf(model), c.rows);
        EXPECT_TRUE(model.isBuiltFrom(choice, FolderLayout::yearMonth, c.filter));
    }
    // Hiding the imported ones, new marks are a new grid; without, they are a repaint.
    const GroupChoice remarked = choice.marked({false, false, false, false, false, false});
    model.rebuild(FolderLayout::yearMonth, {.hideImported = true});
    // Replaces the contents of the object the model reads. IMG_0002 is no longer marked as
    // imported and would now be shown, so the rows built a moment ago no longer fit.
    choice = remarked;
    EXPECT_FALSE(model.isBuiltFrom(choice, FolderLayout::yearMonth, {.hideImported = true}));
    model.rebuild(FolderLayout::yearMonth, {});
    // Every mark changes here, yet without hiding the same groups stay in the same rows, so the
    // grid need not be built again.
    choice = choice.marked({true, true, true, true, true, true});
    EXPECT_TRUE(model.isBuiltFrom(choice, FolderLayout::yearMonth, {}));
}

// The real home screen over the real controller, with a phone of eight photos over two months.
class PictureGridTest : public ::testing::Test
{
protected:
    // The virtual members describe the phone and the window. SetUp reads them after the object is
    // fully constructed, so a derived fixture changes the scene by overriding them alone.
    [[nodiscard]] virtual int photoCount() const { return 8; }
    // IMG_0001..0006 in March (0006 newest), IMG_0007 and 0008 in February.
    [[nodiscard]] virtual std::string dateOf(std::size_t i) const
    {
        // The index counts from 0: 0 is IMG_0001 on 10 March, 5 is IMG_0006 on 15 March, 6 is
        // IMG_0007 on 6 February and 7 is IMG_0008 on 7 February. The single digit put after
        // "02-0" gives a valid day only up to index 9.
        return i < 6 ? "2024-03-" + std::to_string(10 + i) + "T09:00:00" : "2024-02-0" + std::to_string(i) + "T09:00:00";
    }
    [[nodiscard]] virtual QSize windowSize() const { return {560, 900}; }
    // Four digits with leading zeros, so that names sort like their numbers. The extension has
    // three letters, which chosen() relies on when it cuts off the last four characters.
    [[nodiscard]] virtual QString fileName(int i) const { return QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')); }

    // Brings the home screen to where a user begins to choose: the phone is served and dated, the
    // settings are in place, the search is done and the grid is filled. The phone's files and the
    // layout have to be set before the search, as the grid is built from its result.
    void SetUp() override
    {
        rig.controller->setSurveysDestination(true);
        std::vector<test::PhoneFile> files;
        // Each file holds 4 bytes, so all eight are 32 bytes. The screen rounds that up to 1 KB,
        // and likewise any smaller amount above nothing.
        for (int i = 1; i <= photoCount(); ++i)
            files.push_back({fileName(i).toStdString(), "abcd"});
        rig.servePhone(files);
        for (std::size_t i = 0; i < rig.listed.size(); ++i)
            rig.listed[i].date = dateOf(i);
        // The dates are written into the rig's own list, so the host has to be given that list
        // again.
        rig.host.setMedia(rig.listed);
        await(rig.controller->updateSettings(rig.controller->settings().copyWith({.layout = FolderLayout::yearMonth})));
        main.resize(windowSize());
        main.show();
        rig.searchWithDestination();
        // The view is found by its object name, so renaming it in the home screen breaks every
        // test of this fixture.
        grid = main.homeView()->findChild<PictureGridView *>(u"pictureGrid"_s);
        ASSERT_NE(grid, nullptr);
        // The grid fills some time after the search is asked for. Waiting for the exact number of
        // tiles keeps a test from starting on a grid that is half built.
        ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && grid->gridModel().tileCount() == photoCount(); }));
        // What is new decides what is chosen at first, so a test that looked at the choice before
        // this count ended could see it change underneath.
        ASSERT_TRUE(waitUntil([&] { return !rig.controller->countingNewFiles(); }));
        // Lets pending layout and paint events run, since the tests read tile rectangles right
        // after this.
        QCoreApplication::processEvents();
    }
    // Runs while the rig and the main view still exist, so that no background work outlives the
    // objects it uses.
    void TearDown() override { rig.finishBackgroundWork(); }

    QModelIndex rowNamed(const QString &name) const
    {
        // Finds headings as well as tiles, since both are compared by the text they show:
        // "February 2024" works like "IMG_0001".
        const auto &model = grid->gridModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row).data().toString() == name)
                return model.index(row);
        }
        ADD_FAILURE() << name.toStdString();
        return {};
    }
    void click(const QString &name, Qt::KeyboardModifiers modifiers = {}) const
    {
        // The click falls in the middle of the tile in viewport coordinates and nothing is
        // scrolled for it, so the tile has to be in view already.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, grid->visualRect(rowNamed(name)).center());
    }
    // The names of the chosen groups' first files, without their extension, in listing order.
    QStringList chosen() const
    {
        QStringList names;
        // Read from the controller and not from the grid, so a test sees that a click got all the
        // way through. Groups hidden by a filter are included.
        const GroupChoice &choice = rig.controller->choice();
        for (std::size_t unit = 0; unit < choice.size(); ++unit) {
            if (choice.isChosen(unit))
                names << choice.units()[unit].primary().name().chopped(4);
        }
        return names;
    }
    QString chosenLine() const { return main.homeView()->findChild<QLabel *>(u"chosenLine"_s)->text(); }
    QPushButton *button(const QString &name) const { return main.homeView()->findChild<QPushButton *>(name); }

    test::ViewRig rig;
    // Declared after the rig because it is built on the rig's controller; members are destroyed in
    // reverse order, so the view goes first.
    MainView main{*rig.controller};
    PictureGridView *grid = nullptr;
};

TEST_F(PictureGridTest, clicksShiftRangesDateCirclesAndTheButtonsChooseAndTheScreenFollows)
{
    const QStringList all = {u"IMG_0001"_s, u"IMG_0002"_s, u"IMG_0003"_s, u"IMG_0004"_s,
                             u"IMG_0005"_s, u"IMG_0006"_s, u"IMG_0007"_s, u"IMG_0008"_s};
    ASSERT_EQ(chosen(), all) << "every new group at first";
    EXPECT_EQ(chosenLine(), u"8 of 8 photos and videos chosen (8 files, 1 KB)"_s);

    // Shown newest first: 0006 0005 0004 0003 0002 0001 | 0008 0007.
    click(u"IMG_0005"_s);
    EXPECT_EQ(chosen(), (QStringList{u"IMG_0001"_s, u"IMG_0002"_s, u"IMG_0003"_s, u"IMG_0004"_s, u"IMG_0006"_s, u"IMG_0007"_s, u"IMG_0008"_s}));
    EXPECT_EQ(chosenLine(), u"7 of 8 photos and videos chosen (7 files, 1 KB)"_s);
    // From the tile last clicked to this one, across the dates, all as that tile now is.
    click(u"IMG_0008"_s, Qt::ShiftModifier);
    // IMG_0005 was cleared by the click before, so 0005, 0004, 0003, 0002, 0001 and 0008 are all
    // cleared. Only 0006, before the range, and 0007, after it, stay chosen.
    EXPECT_EQ(chosen(), (QStringList{u"IMG_0006"_s, u"IMG_0007"_s}));
    click(u"IMG_0005"_s);
    click(u"IMG_0003"_s, Qt::ShiftModifier);
    // The plain click chose IMG_0005 and made it the new start, so the range 0005 to 0003 is
    // chosen, next to 0006 and 0007 from before.
    EXPECT_EQ(chosen(), (QStringList{u"IMG_0003"_s, u"IMG_0004"_s, u"IMG_0005"_s, u"IMG_0006"_s, u"IMG_0007"_s}));

    // A date's circle: all of it when some are not chosen, none when all are; its words alone do nothing.
    const int february = grid->gridModel().sectionOfRow(rowNamed(u"February 2024"_s).row());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->headingBoxRect(february).center());
    // Of February only IMG_0007 was chosen, so the first click adds IMG_0008 and the second clears
    // both.
    EXPECT_EQ(chosen(), (QStringList{u"IMG_0003"_s, u"IMG_0004"_s, u"IMG_0005"_s, u"IMG_0006"_s, u"IMG_0007"_s, u"IMG_0008"_s}));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->headingBoxRect(february).center());
    EXPECT_EQ(chosen(), (QStringList{u"IMG_0003"_s, u"IMG_0004"_s, u"IMG_0005"_s, u"IMG_0006"_s}));
    // The middle of the heading's row is away from its circle, so March's four chosen groups stay
    // as they are.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(rowNamed(u"February 2024"_s)).center());
    EXPECT_EQ(chosen().size(), 4);

    // Nothing chosen: Start is off and says what to do.
    button(u"selectNoneButton"_s)->click();
    EXPECT_TRUE(chosen().isEmpty());
    EXPECT_EQ(chosenLine(), u"0 of 8 photos and videos chosen (0 files, 0 KB)"_s);
    EXPECT_FALSE(button(u"startButton"_s)->isEnabled());
    auto *note = main.homeView()->findChild<QLabel *>(u"startNote"_s);
    EXPECT_EQ(note->text(), u"Choose what to transfer: click the pictures, or Select new."_s);
    EXPECT_TRUE(note->isVisible());

    // Ctrl+A is a key of the grid, so the grid needs the focus, which the button click does not
    // give it.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(chosen(), all);
    EXPECT_TRUE(button(u"startButton"_s)->isEnabled());
    button(u"selectNoneButton"_s)->click();
    button(u"selectNewButton"_s)->click();
    EXPECT_EQ(chosen(), all) << "nothing is at the destination yet";
}

TEST_F(PictureGridTest, theKeyboardMovesTheCurrentItemAndSpaceTogglesIt)
{
    const int columns = grid->gridLayout().columns();
    ASSERT_GE(columns, 3);
    // March has six tiles. With 3 to 5 columns they fill exactly two rows, so one Down stays
    // within the month and the next one leaves it.
    ASSERT_LT(columns, 6) << "March needs two rows here";
    // The grid is reached with Tab, after the buttons above it.
    button(u"selectNoneButton"_s)->setFocus(Qt::TabFocusReason);
    // One Tab has to be enough: the grid comes right after this button in the focus order.
    QTest::keyClick(button(u"selectNoneButton"_s), Qt::Key_Tab);
    ASSERT_TRUE(grid->hasFocus());
    const auto current = [&] { return grid->currentIndex().data().toString(); };
    // Row 0 is March's heading, but the focus starts on the first picture.
    EXPECT_EQ(current(), u"IMG_0006"_s) << "the first tile";

    const QStringList march = {u"IMG_0006"_s, u"IMG_0005"_s, u"IMG_0004"_s, u"IMG_0003"_s, u"IMG_0002"_s, u"IMG_0001"_s};
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(current(), march[1]);
    QTest::keyClick(grid, Qt::Key_Down);
    // Down from tile 1 goes one row further and stops at the last tile when that row is short: 3
    // columns give tile 4, 4 columns tile 5, and with 5 columns tile 6 does not exist, so it is
    // tile 5 again.
    EXPECT_EQ(current(), march[static_cast<qsizetype>(std::min(1 + columns, 5))]);
    QTest::keyClick(grid, Qt::Key_Space);
    // Asks the choice by the tile's object id, so the check does not depend on which tile the
    // number of columns led to.
    EXPECT_FALSE(rig.controller->choice().isChosenKey(grid->currentIndex().data(PictureGridModel::objectIdRole).toString()));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(chosen().size(), 8);

    // Past March's last row is February's heading, where Space clears (then chooses) the whole month.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(current(), u"February 2024"_s);
    QTest::keyClick(grid, Qt::Key_Space);
    // February was wholly chosen, so Space clears it. The expected list is reversed because
    // chosen() follows the listing while the grid shows the newest first.
    EXPECT_EQ(chosen(), QStringList(march.rbegin(), march.rend()));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(current(), u"IMG_0008"_s);
    QTest::keyClick(grid, Qt::Key_End);
    EXPECT_EQ(current(), u"IMG_0007"_s);
    QTest::keyClick(grid, Qt::Key_Home);
    // Home goes to the first tile, not to the heading above it; that takes one more Up.
    EXPECT_EQ(current(), u"IMG_0006"_s);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(current(), u"March 2024"_s);
    QTest::keyClick(grid, Qt::Key_PageDown);
    // How far a page goes depends on the window's height, so only the move itself is checked.
    EXPECT_NE(current(), u"March 2024"_s);

    // The current tile wears a ring: its outline differs from the same tile without the focus.
    grid->setCurrentIndex(rowNamed(u"IMG_0004"_s));
    // Two pixels wider on each side, so that an outline drawn just outside the tile is in the
    // image as well.
    const QRect around = grid->visualRect(rowNamed(u"IMG_0004"_s)).adjusted(-2, -2, 2, 2);
    const QImage focused = grid->viewport()->grab(around).toImage();
    // Moving the focus is the only change between the two images, so a difference between them
    // comes from the focus.
    button(u"selectNoneButton"_s)->setFocus();
    const QImage unfocused = grid->viewport()->grab(around).toImage();
    EXPECT_NE(focused, unfocused);
}

TEST_F(PictureGridTest, aScreenReaderFindsEveryTileAndHeadingByName)
{
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::List);
    // Eight tiles and two headings; the headings are items of the list too.
    EXPECT_EQ(view->childCount(), 10);
    EXPECT_EQ(view->text(QAccessible::Name), u"Photos and videos on the device"_s);
    QStringList names;
    for (int i = 0; i < view->childCount(); ++i) {
        if (QAccessibleInterface *child = view->child(i))
            names << child->text(QAccessible::Name);
    }
    EXPECT_TRUE(names.contains(u"IMG_0001, photo, 10 March 2024, new"_s)) << names.join(u" | "_s).toStdString();
    EXPECT_TRUE(names.contains(u"February 2024, 2 of 2 chosen"_s)) << names.join(u" | "_s).toStdString();

    // Its toggle does what a click does, and the item then reads as not checked.
    QAccessibleInterface *tile = view->child(static_cast<int>(names.indexOf(u"IMG_0001, photo, 10 March 2024, new"_s)));
    ASSERT_TRUE(tile && tile->actionInterface());
    EXPECT_TRUE(tile->state().checkable && tile->state().checked);
    tile->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(chosen().contains(u"IMG_0001"_s));
    // The same interface object is asked again, so it has to read the state live and not keep what
    // it was at the query.
    EXPECT_FALSE(tile->state().checked);
    EXPECT_EQ(view->indexOfChild(tile), names.indexOf(u"IMG_0001, photo, 10 March 2024, new"_s));
}

TEST_F(PictureGridTest, theQuestionBeforeARunNamesTheChosenGroups)
{
    // Both clicks take away a group that was chosen, which leaves 6 of 8: 24 bytes, shown as 1 KB.
    click(u"IMG_0001"_s);
    click(u"IMG_0002"_s);
    button(u"startButton"_s)->click();
    // The question does not have to be open when click() returns, so the test waits for it, and
    // below waits for it to be gone again.
    ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() != nullptr; }));
    EXPECT_TRUE(main.homeView()->openDialog()->text().startsWith(u"Copy 6 new photos and videos (6 files, 1 KB) to\n"_s + rig.destination() + u"\n\n"_s))
        << main.homeView()->openDialog()->text().toStdString();
    main.homeView()->openDialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() == nullptr; }));

    // Chosen groups the folder holds already are named apart, and what happens to their files is said of theirs only.
    const struct {
        bool copyOnly;
        ConfirmCounts::Groups groups;
        QString head;
    } cases[] = {
        {false, {.groups = 12, .newGroups = 12, .marksKnown = true, .files = 31, .bytes = 84'000'000},
         u"Move 12 new photos and videos (31 files, 84.0 MB) to\n"_s},
        {true, {.groups = 14, .newGroups = 12, .marksKnown = true, .files = 1, .bytes = 2'500'000},
         u"Copy 14 photos and videos, 12 of them new (1 file, 2.5 MB) to\n"_s},
        {true, {.groups = 1, .newGroups = 1, .marksKnown = false, .files = 2, .bytes = 0}, u"Copy 1 photo or video (2 files, 0 KB) to\n"_s},
    };
    for (const auto &c : cases) {
        // The dialog is built directly from settings and counts, so no phone or folder has to hold
        // these amounts.
        const ConfirmDialog dialog(AppSettings({.destination = u"/home/anna/Pictures"_s, .copyOnly = c.copyOnly}),
                                   ConfirmCounts{.files = c.groups.files, .chosen = c.groups});
        EXPECT_TRUE(dialog.text().startsWith(c.head + u"/home/anna/Pictures\n\n"_s)) << dialog.text().toStdString();
    }
}

// Eight groups of three kinds; after a first run IMG_0001 and IMG_0002 are at the destination.
class FilteredGridTest : public PictureGridTest
{
protected:
    [[nodiscard]] QString fileName(int i) const override
    {
        // Numbers start at 1, hence i - 1. This makes 1, 4, 7 and 8 photos, 2 and 5 videos, and 3
        // and 6 screenshots. All extensions have three letters, so cutting four characters still
        // leaves the bare name.
        static const char *const kExtensions[] = {"JPG", "MOV", "PNG", "JPG", "MOV", "PNG", "JPG", "JPG"};
        return QStringLiteral("IMG_%1.").arg(i, 4, 10, QChar(u'0')) + QString::fromLatin1(kExtensions[i - 1]);
    }
    void SetUp() override
    {
        PictureGridTest::SetUp();
        // The choice has to be made before the run starts, so that only these two reach the
        // destination and the other six stay new.
        choose({1, 2});
        await(rig.controller->startTransfer());
        await(rig.controller->finishTransfer());
        // The marks come some time after the run has finished. Groups 0 and 1 are IMG_0001 and
        // IMG_0002, and the choice is fetched again at each try because it may have been replaced
        // in between.
        ASSERT_TRUE(waitUntil([&] {
            const GroupChoice &choice = rig.controller->choice();
            return grid->isVisible() && choice.thereKnown() && choice.size() == 8 && choice.isThere(0) && choice.isThere(1);
        }));
    }
    // Chooses these groups (by number) and only these.
    void choose(const std::vector<int> &numbers) const
    {
        // chooseGroups only adds here, so the old choice is cleared first. Both calls go to the
        // controller with group indexes and not through the screen's buttons, so a filter on the
        // grid does not limit them.
        rig.controller->chooseNoGroups();
        std::vector<std::size_t> units;
        const GroupChoice &choice = rig.controller->choice();
        for (std::size_t unit = 0; unit < choice.size(); ++unit) {
            for (const int number : numbers) {
                // The prefix holds the four digits but no extension, because the extension differs
                // from group to group.
                if (choice.units()[unit].primary().name().startsWith(QStringLiteral("IMG_%1").arg(number, 4, 10, QChar(u'0'))))
                    units.push_back(unit);
            }
        }
        rig.controller->chooseGroups(units, true);
    }
    [[nodiscard]] QStringList shownTiles() const
    {
        QStringList names;
        const auto &model = grid->gridModel();
        for (int tile = 0; tile < model.tileCount(); ++tile)
            names << model.unitOfTile(tile).primary().name().chopped(4);
        // The grid has the newest first; sorted by name, the list can be compared with named().
        names.sort();
        return names;
    }
    void setFilter(GridFilter::Kind kind, bool hideImported) const
    {
        auto *box = main.homeView()->findChild<QComboBox *>(u"filterBox"_s);
        // The box lists the kinds in the order of kKinds, so a kind's place there is its index in
        // the box.
        const int index = static_cast<int>(std::find(GridFilter::kKinds.begin(), GridFilter::kKinds.end(), kind) - GridFilter::kKinds.begin());
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt sends only when the user
        // picks an entry, so the test emits it itself.
        Q_EMIT box->activated(index);
        main.homeView()->findChild<QCheckBox *>(u"hideImportedBox"_s)->setChecked(hideImported);
    }
};

QStringList named(std::initializer_list<int> numbers)
{
    QStringList names;
    for (const int number : numbers)
        names << QStringLiteral("IMG_%1").arg(number, 4, 10, QChar(u'0'));
    return names;
}

TEST_F(FilteredGridTest, theFilterAndTheChoosingButtonsActOnWhatIsShownAndHiddenGroupsKeepTheirChoice)
{
    using Kind = GridFilter::Kind;
    // Each case starts from the choice in before, filters, presses something and expects hidden
    // groups untouched. For photos with Select none, 1, 4, 7 and 8 are shown, so 4, 7 and 8 are
    // cleared while 3, 5 and 6 stay chosen out of sight. The note names the kinds it counts: only
    // photos, only videos, or both.
    const struct {
        const char *what;
        Kind kind;
        bool hideImported;
        QStringList before;
        const char *press; // a button's name, "ctrl+a" for the grid's keys, or none
        QStringList shown;
        QStringList after;
        QString hiddenNote; // after the line's " \u00b7 ", or empty when nothing chosen is hidden
    } cases[] = {
        {"photos, Select none", Kind::photos, false, named({3, 4, 5, 6, 7, 8}), "selectNoneButton", named({1, 4, 7, 8}),
         named({3, 5, 6}), u"3 chosen photos and videos are hidden by the filter"_s},
        {"videos, Select all", Kind::videos, false, named({1, 4}), "selectAllButton", named({2, 5}), named({1, 2, 4, 5}),
         u"2 chosen photos are hidden by the filter"_s},
        {"screenshots, Ctrl+A", Kind::screenshots, false, named({2, 5}), "ctrl+a", named({3, 6}), named({2, 3, 5, 6}),
         u"2 chosen videos are hidden by the filter"_s},
        {"new photos, Select new", Kind::photos, true, named({1, 2, 7}), "selectNewButton", named({4, 7, 8}),
         named({1, 2, 4, 7, 8}), u"2 chosen photos and videos are hidden by the filter"_s},
        {"all new ones, nothing pressed", Kind::all, true, named({1}), nullptr, named({3, 4, 5, 6, 7, 8}), named({1}),
         u"1 chosen photo is hidden by the filter"_s},
        {"everything, Select none", Kind::all, false, named({3, 4}), "selectNoneButton", named({1, 2, 3, 4, 5, 6, 7, 8}),
         QStringList(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Goes back to the whole grid first, so that no case begins with the filter of the one
        // before.
        setFilter(Kind::all, false);
        std::vector<int> numbers;
        for (const QString &name : c.before)
            numbers.push_back(name.right(4).toInt());
        choose(numbers);
        setFilter(c.kind, c.hideImported);
        EXPECT_EQ(shownTiles(), c.shown);
        // A null press means that nothing is pressed, so it is tested first. The QByteArray makes
        // this a comparison of the text and not of two pointers.
        if (c.press && QByteArray(c.press) == "ctrl+a") {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        } else if (c.press) {
            button(QString::fromLatin1(c.press))->click();
        }
        EXPECT_EQ(chosen(), c.after);
        const QString line = chosenLine();
        const qsizetype dot = line.indexOf(u" \u00b7 "_s);
        // Without a separator the line has no note and is compared with an empty string. The
        // separator is three characters long, hence dot + 3.
        EXPECT_EQ(dot < 0 ? QString() : line.mid(dot + 3), c.hiddenNote) << line.toStdString();
        // The count is of what is shown.
        qsizetype shownChosen = 0;
        for (const QString &name : c.after)
            shownChosen += c.shown.contains(name) ? 1 : 0;
        // The word "shown" appears only while something is filtered. The text is compared up to
        // "photo", which fits the singular and the plural.
        const bool filtered = c.kind != Kind::all || c.hideImported;
        EXPECT_TRUE(line.startsWith(QString::number(shownChosen) + u" of "_s + QString::number(c.shown.size())
                                    + (filtered ? u" shown photo"_s : u" photo"_s)))
            << line.toStdString();
    }
}

// A phone of thousands of photos an hour apart over months, in the window of a small laptop: the grid scrolls far
// from its first row.
class LongPictureGridTest : public PictureGridTest
{
protected:
    [[nodiscard]] int photoCount() const override { return 3000; }
    [[nodiscard]] std::string dateOf(std::size_t i) const override
    {
        // Here the first file is the newest, so grid order and listing order are the same, unlike
        // on the small phone. 3,000 hours are 125 days, which takes the grid from the end of March
        // back to late November in five months.
        const QDateTime newest(QDate(2024, 3, 31), QTime(20, 0));
        return newest.addSecs(-3600 * static_cast<qint64>(i)).toString(Qt::ISODate).toStdString();
    }
    [[nodiscard]] QSize windowSize() const override { return {1024, 600}; }

    // Turns the mouse wheel over the grid by notches towards the user: down the grid.
    void wheelDown(int notches) const
    {
        const QPoint at = grid->viewport()->rect().center();
        for (int i = 0; i < notches; ++i) {
            // An angle of 120 is one notch of a usual wheel, and the negative sign turns it
            // towards the user. There is no pixel distance, as with a plain mouse.
            QWheelEvent event(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid->viewport(), &event);
        }
    }
    // The first tile at or below the viewport's height y, in the second column.
    [[nodiscard]] QModelIndex tileFrom(int y) const
    {
        // One and a half tile sides from the left lies inside the second column. Going down pixel
        // by pixel passes over gaps and headings, neither of which gives a tile.
        const int x = grid->gridLayout().tileSide() * 3 / 2;
        for (; y < grid->viewport()->height(); ++y) {
            const QModelIndex index = grid->indexAt({x, y});
            if (index.isValid() && !index.data(PictureGridModel::isHeadingRole).toBool())
                return index;
        }
        ADD_FAILURE() << "no tile below " << y;
        return {};
    }
    // The groups whose choice differs from before, by name.
    [[nodiscard]] QStringList changedFrom(const QStringList &before) const
    {
        const QStringList after = chosen();
        const QSet<QString> was(before.begin(), before.end());
        const QSet<QString> is(after.begin(), after.end());
        // Takes both directions, the groups cleared and the groups newly chosen. Sets have no
        // fixed order, so the result is sorted before it is compared.
        QStringList changed = QStringList((was - is).values()) + QStringList((is - was).values());
        changed.sort();
        return changed;
    }
};

TEST_F(LongPictureGridTest, aClickIntoTheScrolledGridTogglesTheTileUnderThePointerAndNothingScrolls)
{
    QScrollBar *bar = grid->verticalScrollBar();
    const QModelIndex first = grid->gridModel().index(grid->gridModel().tileRow(0));
    const struct {
        const char *what;
        bool cutByTheBottomEdge; // half of it below the view, brought there with the scroll bar
        int clicks;
    } cases[] = {
        {"a tile in the middle of the view", false, 1},
        {"a tile half below the view", true, 1},
        {"a tile half below the view, clicked twice quickly", true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The keyboard is on a button: the click is what brings the focus to the grid.
        button(u"selectNewButton"_s)->setFocus(Qt::OtherFocusReason);
        ASSERT_FALSE(grid->hasFocus());
        // The cases do not scroll back, so each one starts further down than the last.
        wheelDown(8);
        ASSERT_LT(grid->visualRect(first).bottom(), 0) << "the first row is out of view";
        const int height = grid->viewport()->height();
        QModelIndex tile = tileFrom(height / 2);
        if (c.cutByTheBottomEdge) {
            // Brings the tile's centre to the bottom edge. With a height of 400 and a centre at
            // 250 the bar goes back by 150, the tile moves down by 150 and its centre is at 400.
            bar->setValue(bar->value() + grid->visualRect(tile).center().y() - height);
            ASSERT_GT(grid->visualRect(tile).bottom(), height);
        }
        // The centre of the whole tile would lie on the edge of the view, so the click goes to the
        // middle of the part that can be seen.
        const QRect shown = grid->visualRect(tile).intersected(grid->viewport()->rect());
        const QString name = tile.data().toString();
        const QStringList before = chosen();
        const int scrolled = bar->value();

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, shown.center());
        if (c.clicks == 2) {
            // The click above was the first half of the double click; the second press and its
            // release follow it.
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, shown.center());
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, shown.center());
            // A double click opens the tile larger and leaves it chosen as it was before the double click; closed,
            // the keyboard is back on the grid at that tile.
            ASSERT_NE(grid->largerView(), nullptr);
            EXPECT_EQ(grid->largerView()->findChild<QLabel *>(u"largerViewTitle"_s)->text(), name + u".JPG"_s);
            QTest::keyClick(grid->largerView(), Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return grid->largerView() == nullptr && grid->hasFocus(); }));
        }
        EXPECT_EQ(bar->value(), scrolled);
        // One click changes just this tile. The double click undoes what its first click did, so
        // nothing differs from before.
        EXPECT_EQ(changedFrom(before), c.clicks == 1 ? QStringList{name} : QStringList());
        // The focus came with the click to the tile clicked: Space toggles that one.
        EXPECT_TRUE(grid->hasFocus());
        EXPECT_EQ(grid->currentIndex().data().toString(), name);
        QTest::keyClick(grid, Qt::Key_Space);
        // Space toggles the same tile once more: after one click that brings back the choice from
        // before, after a double click it is the only change.
        EXPECT_EQ(changedFrom(before), c.clicks == 1 ? QStringList() : QStringList{name});
        EXPECT_EQ(bar->value(), scrolled);
    }
}

TEST_F(LongPictureGridTest, theLargerViewOpensOnReturnWalksWithTheArrowsAndClosesOnEscape)
{
    const auto &model = grid->gridModel();
    grid->setFocus(Qt::TabFocusReason);
    const int start = 1500;
    grid->setCurrentIndex(model.index(model.tileRow(start)));
    const QStringList before = chosen();
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_NE(grid->largerView(), nullptr);
    // The reference and the title lambda that uses it hold only while the larger view is open;
    // after Escape the test asks the grid alone.
    LargerView &view = *grid->largerView();
    EXPECT_TRUE(view.isVisible());
    const auto title = [&] { return view.findChild<QLabel *>(u"largerViewTitle"_s)->text(); };
    const auto nameOf = [&](int tile) { return model.unitOfTile(tile).primary().name(); };
    EXPECT_EQ(title(), nameOf(start));
    // The steps run on from one another. At both ends the view stops and does not wrap: Left at
    // tile 0 stays there, and so does Right at the last tile. The final Left leaves it on the last
    // tile but one.
    const struct {
        Qt::Key key;
        int tile;
    } steps[] = {{Qt::Key_Right, start + 1}, {Qt::Key_Right, start + 2}, {Qt::Key_Left, start + 1},
                 {Qt::Key_Home, 0},          {Qt::Key_Left, 0},          {Qt::Key_End, model.tileCount() - 1},
                 {Qt::Key_Right, model.tileCount() - 1}, {Qt::Key_Left, model.tileCount() - 2}};
    for (const auto &step : steps) {
        QTest::keyClick(&view, step.key);
        EXPECT_EQ(view.tile(), step.tile);
        EXPECT_EQ(title(), nameOf(step.tile));
        // Tiles count from 0 and the position shown from 1.
        EXPECT_EQ(view.findChild<QLabel *>(u"largerViewPosition"_s)->text(),
                  formatCount(step.tile + 1) + u" of "_s + formatCount(model.tileCount()));
    }
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return grid->largerView() == nullptr && grid->hasFocus(); }));
    // The grid is at the group last shown, in view; looking chose nothing.
    EXPECT_EQ(grid->currentIndex().row(), model.tileRow(model.tileCount() - 2));
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
    EXPECT_EQ(chosen(), before);
}

TEST_F(LongPictureGridTest, theLargerViewAsksTheDeviceForNothingWhileATransferReadsIt)
{
    auto asked = std::make_shared<QStringList>();
    // From here on what is asked for previews is written into asked. The list is shared, so the
    // test can read it while the controller goes on adding to it.
    test::servePreviews(*rig.controller, Qt::magenta, asked);
    const auto &model = grid->gridModel();
    // Two groups only, so that the run is short; a group far down the grid, whose picture was never asked for.
    std::vector<std::size_t> two{model.order()[0], model.order()[1]};
    rig.controller->chooseNoGroups();
    rig.controller->chooseGroups(two, true);
    const int far = 2000;
    // Makes sure that no picture of this group is held yet; otherwise the view could show one
    // without asking, and the test would prove nothing.
    ASSERT_EQ(rig.controller->previews().state(GroupChoice::groupKey(model.unitOfTile(far))), PreviewCache::State::unknown);
    // Not awaited yet: the larger view has to be opened while the run still holds the device.
    auto transfer = rig.controller->startTransfer();
    ASSERT_TRUE(rig.controller->previews().paused()) << "the run has the device";
    const qsizetype askedBefore = asked->size();
    {
        LargerView view(grid->gridModel(), rig.controller->previews(), far, &main);
        view.show();
        // Each step shows another group, and the events are handled after it, so that a request
        // put off to the event loop would be counted too.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(&view, Qt::Key_Right);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(view.tile(), far + 5);
        EXPECT_EQ(asked->size(), askedBefore) << asked->mid(askedBefore).join(u", "_s).toStdString();
        EXPECT_EQ(view.findChild<QLabel *>(u"largerViewNote"_s)->text(),
                  u"The picture is shown once the transfer no longer reads the phone."_s);
        EXPECT_TRUE(view.picture().isNull());
    }
    await(std::move(transfer));
    await(rig.controller->finishTransfer());

    // The device is free again: the group shown is read whole for its full picture, and only that one.
    test::servePreviews(*rig.controller, Qt::magenta, asked); // the search after the run set the phone's own
    const qsizetype askedAfter = asked->size();
    LargerView view(grid->gridModel(), rig.controller->previews(), far, &main);
    view.show();
    const QString id = GroupChoice::groupKey(model.unitOfTile(far));
    ASSERT_TRUE(waitUntil([&] { return rig.controller->previews().largeState(id) == PreviewCache::Large::picture; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.picture().isNull());
    EXPECT_EQ(view.findChild<QLabel *>(u"largerViewNote"_s)->text(), QString()) << "the full picture needs no word";
    // Smaller previews may be asked for as well, so only the entries for whole files count.
    // Exactly one is expected, for the group on view and none of its neighbours.
    EXPECT_EQ(asked->mid(askedAfter).filter(u"whole "_s), QStringList{u"whole "_s + id});
}

// A phone of 5,000 captures, an hour apart, in the smallest usual window.
class PhoneOf5000Test : public LongPictureGridTest
{
protected:
    [[nodiscard]] int photoCount() const override { return 5000; }
};

TEST_F(PhoneOf5000Test, theGridFillsTheWindowWithThreeRowsInViewAndNothingAroundItScrolls)
{
    // A row takes up the tile's side and the gap after it.
    const int row = grid->gridLayout().tileSide() + PictureGridLayout::kGap;
    EXPECT_GE(grid->viewport()->height(), 3 * row) << "at least three rows of pictures in view";
    // Goes up through all the parents as far as the window; a scroll area at any level would
    // scroll the grid along with the page.
    for (QWidget *above = grid->parentWidget(); above; above = above->parentWidget())
        EXPECT_EQ(qobject_cast<QAbstractScrollArea *>(above), nullptr) << "the grid scrolls by itself, not inside a page";
    // Both the grid and the Start button are put into window coordinates, because their own
    // positions are relative to their parents.
    const QRect shown(grid->mapTo(grid->window(), QPoint(0, 0)), grid->size());
    EXPECT_TRUE(grid->window()->rect().contains(shown));
    QWidget *start = button(u"startButton"_s);
    EXPECT_TRUE(grid->window()->rect().contains(QRect(start->mapTo(start->window(), QPoint(0, 0)), start->size())));
    // At the grid's end a turn of the wheel goes nowhere else.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    wheelDown(3);
    EXPECT_EQ(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
}

TEST_F(PhoneOf5000Test, theDateInViewIsPinnedAtTheTopAndTheDraggedThumbNamesItsDate)
{
    QScrollBar *bar = grid->verticalScrollBar();
    // Half a tile's side lies in the first column, where a tile passes beneath the pinned heading.
    // A view that looked only for tiles would return that tile here.
    const int x = grid->gridLayout().tileSide() / 2;
    const struct {
        const char *what;
        double at; // of the scroll range
    } cases[] = {{"a little way down", 0.02}, {"the middle of a year", 0.5}, {"near the end", 0.97}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bar->setValue(static_cast<int>(bar->maximum() * c.at));
        QCoreApplication::processEvents();
        // What sits under the heading's band is its date's own tile, whichever heading is at the top.
        const QModelIndex top = grid->indexAt({x, PictureGridLayout::kHeadingHeight / 2});
        ASSERT_TRUE(top.isValid());
        EXPECT_TRUE(top.data(PictureGridModel::isHeadingRole).toBool()) << "a heading covers the top of the view";
        // One pixel below the band, so the tile found is the first that the heading does not
        // cover.
        const QModelIndex firstRow = tileFrom(PictureGridLayout::kHeadingHeight + 1);
        ASSERT_TRUE(firstRow.isValid());
        const auto &model = grid->gridModel();
        const QString firstRowDate = model.sections()[static_cast<std::size_t>(model.sectionOfRow(firstRow.row()))].title;
        EXPECT_EQ(top.data().toString(), firstRowDate);
        // There need not be a pinned section at each of these places; if there is one, it has to
        // name the same date as the heading found at the top.
        if (grid->pinnedSection()) {
            EXPECT_EQ(model.sections()[static_cast<std::size_t>(*grid->pinnedSection())].title, firstRowDate);
        }

        // Dragging the thumb there names the date at its height beside it, and lets go of it with the thumb.
        bar->setSliderDown(true);
        // The position is the one the bar already has: the thumb is held and the grid does not
        // scroll.
        bar->setSliderPosition(bar->value());
        QCoreApplication::processEvents();
        EXPECT_TRUE(grid->thumbDate()->isVisible());
        // The bar's value is the height in the whole content at which the view begins, and that is
        // what sectionAt takes.
        const int topSection = grid->gridLayout().sectionAt(bar->value());
        EXPECT_EQ(grid->thumbDate()->text(), model.sections()[static_cast<std::size_t>(topSection)].title);
        // The label's geometry is relative to the grid, so the bar's left edge is mapped to the
        // grid before the two are compared.
        EXPECT_LT(grid->thumbDate()->geometry().right(), bar->mapTo(grid, QPoint(0, 0)).x()) << "beside the bar, not on it";
        bar->setSliderDown(false);
        EXPECT_FALSE(grid->thumbDate()->isVisible());
    }
    // A click on the pinned heading's circle chooses or clears the date it names, not a tile under it.
    bar->setValue(bar->maximum() / 2);
    // Checked before the value is read, since an empty optional must not be dereferenced.
    ASSERT_TRUE(grid->pinnedSection().has_value());
    const int section = *grid->pinnedSection();
    const int before = grid->gridModel().chosenIn(section);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->headingBoxRect(section).center());
    const int count = grid->gridModel().sections()[static_cast<std::size_t>(section)].count;
    // The same rule as for a heading in its own place: a date chosen in full is cleared, any other
    // is chosen in full. Comparing with the count from before the click makes this hold for either
    // start.
    EXPECT_EQ(grid->gridModel().chosenIn(section), before == count ? 0 : count);
}

} // namespace
} // namespace tarvane::app
