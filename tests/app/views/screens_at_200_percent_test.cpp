// The home, transfer and summary screens at 200 % in a small window: every part shows whole, or scrolls into view whole.
// This binary has its own main(): the scale must be set before the application starts.
#include "app/views/elements/counter_row.h"
#include "app/views/elements/elided_label.h"
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/group_list_card.h"
#include "app/views/elements/log_list_card.h"
#include "app/views/elements/picture_grid_layout.h"
#include "app/views/elements/picture_grid_view.h"
#include "app/views/elements/picture_tile.h"
#include "app/views/elements/progress_panel.h"
#include "app/views/elements/section_card.h"
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "app/views/summary_view.h"
#include "app/views/tarvane_app.h"
#include "app/views/transfer_view.h"
#include "protocol/bridge_protocol.h"
#include "tests/app/views/view_test_support.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::PhoneFile;

// Scrolls part into view and checks it is then whole: inside the viewport, as wide and as high as its contents ask.
::testing::AssertionResult reachableWhole(QScrollArea &scroll, QWidget *part, const char *name)
{
    // Asked relative to the scrolled page, so a part that merely lies outside the viewport still
    // counts as shown; only one hidden itself, or inside something hidden on the page, fails here,
    // before its geometry is measured.
    if (!part->isVisibleTo(scroll.widget()))
        return ::testing::AssertionFailure() << name << " is hidden";
    // Zero margins replace the default of 50 units, which would ask for room around the part that
    // a window this small may not have.
    scroll.ensureWidgetVisible(part, 0, 0);
    // Mapped only after the scrolling, which moves the part. A part larger than the viewport
    // cannot be contained in it and fails the check below.
    const QRect shown(part->mapTo(scroll.viewport(), QPoint(0, 0)), part->size());
    if (!scroll.viewport()->rect().contains(shown))
        return ::testing::AssertionFailure() << name << " at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                             << shown.height() << " is not inside the viewport " << scroll.viewport()->width()
                                             << "x" << scroll.viewport()->height();
    // The height of wrapped text depends on the width it got, so that is asked for the actual
    // width. Other parts are held to the lesser of their two hints: one that prefers 40 but can do
    // with 24 passes at 30.
    const int needed = part->hasHeightForWidth() ? part->heightForWidth(part->width())
                                                 : std::min(part->sizeHint().height(), part->minimumSizeHint().height());
    if (part->height() < needed)
        return ::testing::AssertionFailure() << name << " is " << part->height() << " high of the " << needed << " it needs";
    return ::testing::AssertionSuccess();
}

// Inside the window, whole.
::testing::AssertionResult inWindow(QWidget *part, const char *name)
{
    // Measured against the window alone, which suits the parts that stay put; those inside a
    // scroll area go through reachableWhole(), as a viewport can cut them off within the window.
    const QRect at(part->mapTo(part->window(), QPoint(0, 0)), part->size());
    if (!part->isVisible() || !part->window()->rect().contains(at))
        return ::testing::AssertionFailure() << name << " is not within the window";
    return ::testing::AssertionSuccess();
}

// Puts the whole app in a 400 x 300 window and lets each test play a phone and a run through rig.
// A test serves its phone first, then searches or transfers, calls settle(), and only then
// measures: before that the right screen may not be current, nor its layout done.
class ScreensAt200PercentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no geometry is judged at
        // another scale. At 2.0 the 400 x 300 units below are 800 x 600 device pixels.
        ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "QT_SCALE_FACTOR=2 is set by this binary's main()";
        new TarvaneApp(*rig.controller, &window, QString());
        // Smaller than the smallest window the host allows: the screen itself is only 400 by 300 units at this scale.
        window.resize(400, 300);
        // Needed before any check: isVisible() is false for every part of a window that was not
        // shown.
        window.show();
        main = window.findChild<MainView *>();
    }

    void settle() const
    {
        // Brings up the screen that fits the controller's state. The layouts follow through queued
        // events, and handling these can queue more (a line that wraps makes its parents lay out
        // again), hence several passes.
        main->showLatest();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Declared before window, so destroyed after it: the screens refer to the rig's controller and
    // must go first.
    test::ViewRig rig;
    QWidget window;
    MainView *main = nullptr;
};

// Gives the backup folder a name too long for the window, opens the settings panel by its summary
// and checks two groups of parts: those around the panel must be in the window as they are, those
// in it must scroll into view whole.
TEST_F(ScreensAt200PercentTest, theHomeScreenWithABackupFolderScrollsToEachPartOfBothFolders)
{
    rig.controller->setSurveysDestination(true);
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    await(rig.controller->updateSettings(rig.controller->settings().copyWith(
        {.destination = rig.destination(), .backup = rig.temp.filePath(u"A backup folder with a rather long name"_s)})));
    await(rig.controller->refreshDevices());
    // The free space of the backup folder is one of the lines checked below, so its value must
    // have arrived before the screen is measured.
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->backupFree().has_value() && rig.controller->canStart(); }));
    settle();

    HomeView &home = *main->homeView();
    ASSERT_EQ(main->currentWidget(), &home);
    // The folders' controls are in the panel their summaries open; it scrolls in a window this small.
    const auto part = [&](const char16_t *name) { return home.findChild<QWidget *>(QString::fromUtf16(name)); };
    // click() runs its handlers before it returns, but the opened panel still has to be laid out,
    // hence the second settle().
    qobject_cast<QPushButton *>(part(u"backupSummary"))->click();
    settle();
    QScrollArea &scroll = *home.findChild<QScrollArea *>(u"settingsPanel"_s);
    ASSERT_TRUE(scroll.isVisible());
    for (const char16_t *name : {u"chosenLine", u"selectAllButton", u"selectNewButton", u"selectNoneButton", u"destinationSummary", u"backupSummary", u"optionsSummary"})
        EXPECT_TRUE(inWindow(part(name), QString::fromUtf16(name).toUtf8().constData()));
    for (const char16_t *name : {u"destinationPath", u"chooseButton", u"destinationNote", u"destinationFree", u"backupPath",
                                 u"changeBackupButton", u"removeBackupButton", u"backupNote", u"backupFree"}) {
        // Stops the test with the name of the missing part, as reachableWhole() would dereference
        // a null pointer.
        ASSERT_NE(part(name), nullptr) << QString::fromUtf16(name).toStdString();
        EXPECT_TRUE(reachableWhole(scroll, part(name), QString::fromUtf16(name).toUtf8().constData()));
    }
    // A label that elides can have its full height and still show no text, which the geometry
    // checks would not notice.
    EXPECT_FALSE(home.findChild<ElidedLabel *>(u"backupPath"_s)->shownText().isEmpty()) << "the path keeps some room";
    EXPECT_TRUE(inWindow(part(u"startButton"), "Start"));
}

// One failed copy and two unreadable folders give the summary lines about problems as well as its
// usual ones, so the card outgrows the window and each part has to be scrolled to.
TEST_F(ScreensAt200PercentTest, theSummaryOfARunWithProblemsScrollsToEachOfItsParts)
{
    rig.servePhone({{"IMG_0001.HEIC", "abcd", {.copyError = "Read from device failed (HRESULT 0x8007001F)"}},
                    {"IMG_0001.MOV", "efgh"},
                    {"IMG_0002.JPG", "ijkl"}});
    // The lists go by position: 100APPLE goes with 3 and false, 101APPLE with 0 and true. Served
    // before the search, which reads the phone.
    rig.serveUnreadable({.unreadable = 2, .unreadablePaths = {"/Internal Storage/DCIM/100APPLE", "/Internal Storage/DCIM/101APPLE"},
                         .unreadableListed = {3, 0}, .unreadableObjects = {"/Internal Storage/DCIM/100APPLE/IMG_0774.HEIC"},
                         .unreadableUnlisted = {false, true}});
    rig.searchWithDestination();
    await(rig.controller->startTransfer());
    settle();

    SummaryView &summary = *main->summaryView();
    ASSERT_EQ(main->currentWidget(), &summary);
    QScrollArea &scroll = *summary.scrollArea();
    // Without this the checks below could pass on a card that fits, and prove nothing about
    // scrolling.
    EXPECT_GT(scroll.verticalScrollBar()->maximum(), 0) << "the card does not fit: it scrolls";
    EXPECT_TRUE(scroll.verticalScrollBar()->isVisible());
    EXPECT_TRUE(reachableWhole(scroll, summary.card()->icon(), "heading icon"));
    EXPECT_TRUE(reachableWhole(scroll, summary.filesLine(), "files line"));
    EXPECT_TRUE(reachableWhole(scroll, summary.counterRow(), "counters"));
    EXPECT_TRUE(reachableWhole(scroll, summary.durationLine(), "duration"));
    EXPECT_TRUE(reachableWhole(scroll, summary.originalsLine(), "originals"));
    EXPECT_TRUE(reachableWhole(scroll, summary.notTransferredLine(), "not transferred"));
    EXPECT_TRUE(reachableWhole(scroll, summary.unreadableLines(), "unreadable"));
    EXPECT_TRUE(reachableWhole(scroll, summary.logPathLine(), "log path"));
    EXPECT_TRUE(reachableWhole(scroll, summary.groupList(), "log list"));
    // The card around the list may be whole while the list in it is squeezed, so the list is held
    // to its own minimum as well.
    EXPECT_GE(summary.groupList()->view()->height(), summary.groupList()->view()->minimumHeight());
    // Checked after the scrolling above: the buttons must stay in view wherever the card stands.
    EXPECT_TRUE(inWindow(summary.doneButton(), "Done"));
    EXPECT_TRUE(inWindow(summary.openFolderButton(), "Open folder"));
}

// The buttons that open what a run with a backup folder wrote wrap onto further lines rather than widen the window
// past the screen.
TEST_F(ScreensAt200PercentTest, theSummaryOfARunWithABackupFolderKeepsEveryButtonInTheWindow)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    await(rig.controller->updateSettings(rig.controller->settings().copyWith({.backup = rig.temp.filePath(u"Backup"_s)})));
    rig.searchWithDestination();
    await(rig.controller->startTransfer());
    settle();

    SummaryView &summary = *main->summaryView();
    ASSERT_EQ(main->currentWidget(), &summary);
    // A layout can force a window wider than it was resized to. The buttons would then all be
    // inside the window and pass inWindow(), so the width itself is checked too.
    EXPECT_LE(window.width(), 400);
    EXPECT_TRUE(inWindow(summary.openFolderButton(), "Open folder"));
    EXPECT_TRUE(inWindow(summary.openBackupButton(), "Open backup folder"));
    EXPECT_TRUE(inWindow(summary.openLogButton(), "Open log"));
    EXPECT_TRUE(inWindow(summary.doneButton(), "Done"));
}

// Holds the second of three copies, so the run stands still halfway while the screen is measured.
TEST_F(ScreensAt200PercentTest, theTransferScreenScrollsToItsProgressAmountsAndCounters)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.MOV", "held", {.holdCopy = true}}, {"IMG_0003.JPG", "ijkl"}});
    rig.searchWithDestination();
    auto transfer = rig.controller->startTransfer();
    // The file's name alone could show before its copy is asked for; the second copy call tells
    // that the request has reached the host and is held there.
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->state().currentFile() == u"IMG_0002.MOV"_s
                                        && rig.host.callCount(protocol::method::kCopyObject) >= 2; }));
    settle();

    TransferView &screen = *main->transferView();
    ASSERT_EQ(main->currentWidget(), &screen);
    QScrollArea &scroll = *screen.scrollArea();
    ProgressPanel &panel = *screen.progressPanel();
    EXPECT_TRUE(reachableWhole(scroll, panel.findChild<QLabel *>(u"amountsLine"_s), "bytes, speed and time left"));
    EXPECT_TRUE(reachableWhole(scroll, panel.overallBar(), "overall bar"));
    EXPECT_TRUE(reachableWhole(scroll, panel.fileBar(), "file bar"));
    EXPECT_TRUE(reachableWhole(scroll, panel.picture(), "picture"));
    EXPECT_TRUE(reachableWhole(scroll, screen.counterRow(), "counters"));
    EXPECT_TRUE(reachableWhole(scroll, screen.logList(), "log list"));
    // The file under way counts: one is done and the second is held.
    EXPECT_EQ(panel.counterText(), u"2 of 3 files"_s);
    EXPECT_TRUE(inWindow(screen.cancelButton(), "Cancel"));

    // Cancelled first, so the released copy returns to a run already told to stop. The run is
    // awaited because it uses the rig, which goes with the test.
    rig.controller->cancel();
    rig.host.releaseHeldCopies();
    await(std::move(transfer));
}

// A phone of count small photos, IMG_0001.JPG onwards.
void servePhotos(test::ViewRig &rig, int count)
{
    std::vector<PhoneFile> files;
    // Numbers are padded with zeros to four digits: 7 gives IMG_0007.JPG, 5000 gives IMG_5000.JPG.
    for (int i = 1; i <= count; ++i)
        files.push_back({QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')).toStdString(), "abcd"});
    rig.servePhone(files);
}

// A 1280 x 800 laptop screen at 200 % under a window manager leaves the window some 632 x 370 units: the grid gives
// way, and the lines around it keep the height their text needs (none squeezed to a clipped strip).
TEST(LaptopAt200PercentTest, theGridGivesWayAndEveryLineAroundItKeepsItsHeight)
{
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    test::ViewRig rig;
    rig.controller->setSurveysDestination(true);
    servePhotos(rig, 40);
    MainView main(*rig.controller);
    // The screen, not the window's wish, decides its size here: a window manager gives no more than the screen has.
    if (main.layout())
        main.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // With a minimum left in place, resize() would be held to it and the window would come out
    // larger than the laptop allows.
    main.setMinimumSize(0, 0);
    main.resize(632, 370);
    main.show();
    rig.searchWithDestination();
    // Compared after the search, since content arriving in the screen could also have made the
    // window grow.
    ASSERT_EQ(main.size(), QSize(632, 370));
    // The longest layout's name, and a backup folder: three summaries that do not fit whole.
    ASSERT_TRUE(QDir(rig.temp.path()).mkpath(u"Backup drive"_s));
    await(rig.controller->updateSettings(rig.controller->settings().copyWith(
        {.layout = FolderLayout::yearMonth, .backup = rig.temp.filePath(u"Backup drive"_s)})));
    HomeView &home = *main.homeView();
    auto *grid = home.findChild<PictureGridView *>(u"pictureGrid"_s);
    ASSERT_TRUE(test::waitUntil([&] { return grid->isVisible() && grid->gridModel().tileCount() == 40; }));
    ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->countingNewFiles(); }));
    QCoreApplication::processEvents();

    for (const char16_t *name : {u"chosenLine", u"selectAllButton", u"selectNewButton", u"selectNoneButton", u"filterBox",
                                 u"hideImportedBox", u"destinationSummary", u"backupSummary", u"optionsSummary", u"startButton"}) {
        auto *part = home.findChild<QWidget *>(QString::fromUtf16(name));
        ASSERT_NE(part, nullptr) << QString::fromUtf16(name).toStdString();
        EXPECT_TRUE(inWindow(part, QString::fromUtf16(name).toUtf8().constData()));
        // Stricter about the source than reachableWhole(): only the minimum hint counts here, the
        // least height at which a part still shows its text.
        const int needed = part->hasHeightForWidth() ? part->heightForWidth(part->width()) : part->minimumSizeHint().height();
        EXPECT_GE(part->height(), needed) << QString::fromUtf16(name).toStdString() << " is squeezed";
    }
    // The summaries give up text before they take a row each.
    const int row = home.findChild<QWidget *>(u"destinationSummary"_s)->y();
    // y() is measured from the parent, so equal values mean one row for summaries that share a
    // parent.
    for (const char16_t *name : {u"backupSummary", u"optionsSummary"})
        EXPECT_EQ(home.findChild<QWidget *>(QString::fromUtf16(name))->y(), row) << QString::fromUtf16(name).toStdString();
    EXPECT_GE(grid->height(), grid->minimumHeight()) << "the grid keeps its least height";
    EXPECT_TRUE(inWindow(grid, "the grid"));
    rig.finishBackgroundWork();
}

// A phone of 5,000 captures an hour apart on a 1920 x 1080 screen at 200 %: its 960 x 540 units show two rows of
// pictures, and the grid scrolls by itself, in no page around it.
TEST(PhoneOf5000At200PercentTest, theGridShowsTwoRowsOfPicturesAndNothingAroundItScrolls)
{
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    test::ViewRig rig;
    rig.controller->setSurveysDestination(true);
    servePhotos(rig, 5000);
    // Each capture is an hour older than the one before: the first is at 20:00, the fourth at
    // 17:00, and the last lies 4,999 hours, some 208 days, back. The cast keeps the product
    // signed.
    const QDateTime newest(QDate(2024, 3, 31), QTime(20, 0));
    for (std::size_t i = 0; i < rig.listed.size(); ++i)
        rig.listed[i].date = newest.addSecs(-3600 * static_cast<qint64>(i)).toString(Qt::ISODate).toStdString();
    // servePhotos() has already handed over the list without these dates, so it is handed over
    // again, before the search reads it.
    rig.host.setMedia(rig.listed);
    MainView main(*rig.controller);
    main.resize(1920 / 2, 1080 / 2);
    main.show();
    rig.searchWithDestination();
    auto *grid = main.homeView()->findChild<PictureGridView *>(u"pictureGrid"_s);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return grid->isVisible() && grid->gridModel().tileCount() == 5000; }));
    ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->countingNewFiles(); }));
    QCoreApplication::processEvents();

    // A row is a tile and the gap after it, so the two rows asked for include the gap below the
    // second.
    const int row = grid->gridLayout().tileSide() + PictureGridLayout::kGap;
    EXPECT_GE(grid->viewport()->height(), 2 * row) << "at least two rows of pictures in view";
    // Starts at the parent, as the grid is a scroll area itself, and goes up to the window.
    for (QWidget *above = grid->parentWidget(); above; above = above->parentWidget())
        EXPECT_EQ(qobject_cast<QAbstractScrollArea *>(above), nullptr) << "the grid scrolls by itself, not inside a page";
    EXPECT_TRUE(inWindow(grid, "the grid"));
    EXPECT_TRUE(inWindow(main.homeView()->findChild<QPushButton *>(u"startButton"_s), "Start"));
    EXPECT_GT(grid->verticalScrollBar()->maximum(), 0) << "5,000 pictures do not fit: the grid scrolls";
    rig.finishBackgroundWork();
}

} // namespace
} // namespace tarvane::app

// Sets the environment first, then creates the application, then runs the tests: Qt reads the
// scale and the platform when the application is constructed, so setting them later would have no
// effect.
int main(int argc, char **argv)
{
    setenv("QT_SCALE_FACTOR", "2", 1);
    // Unlike the scale, which is overwritten, a platform chosen by the caller is kept, so the
    // tests can also be run on a real display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A fresh directory keeps the run apart from the user's session. Declared before the
    // application, it is removed only after the application is gone.
    QTemporaryDir runtimeDir;
    setenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit().constData(), 1);

    // Takes Qt's own options out of the arguments before the test library reads the rest. Widgets
    // and qApp need it, so it must outlive the tests.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
