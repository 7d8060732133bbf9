// The summary screen after real runs against the scripted phone, and the way back home.
#include "app/command_line_run.h"
#include "app/views/elements/counter_label.h"
#include "app/views/elements/counter_row.h"
#include "app/views/elements/group_list_card.h"
#include "app/views/elements/section_card.h"
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "app/views/summary_view.h"
#include "protocol/bridge_protocol.h"
#include "tests/app/views/view_test_support.h"

#include <QAction>
#include <QBrush>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QListView>
#include <QTest>
#include <QUrl>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::FakeWpdHost;
using test::PhoneFile;

// Takes the addresses QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of arrival and with repeats, because the tests check how many times
    // something was opened as well as what.
    QList<QUrl> opened;
public Q_SLOTS:
    // Qt finds this slot by the name given as a string to setUrlHandler, which is why the class
    // needs Q_OBJECT and the moc include at the end. Renaming it without changing those strings
    // still compiles, but the addresses no longer arrive here.
    void open(const QUrl &url) { opened.append(url); }
};

// Tests that need one phone use this rig and window. The two table tests build a fresh pair for
// every row instead, so that nothing from one run shows up in the next.
class SummaryViewTest : public ::testing::Test
{
protected:
    SummaryView &view() const { return *main.summaryView(); }

    // Has to stay above main: members are built in the order of declaration, and the window takes
    // the rig's controller. It also makes the window go before the controller it refers to.
    test::ViewRig rig;
    MainView main{*rig.controller};
};

// How a run ended is told alike by the summary's heading and icon, its counts, the window title and the exit status
// of the same run headless: "Transfer complete" only when every file of the run was placed or already there, else
// "Finished with problems" with one count of what did not arrive that equals the failed rows, each unreadable file
// or folder named, and no speed when nothing was copied.
TEST_F(SummaryViewTest, headingCountsTitleAndExitStatusTellOneEnding)
{
    // One object that could not be described, inside a folder that could be listed. It adds to the
    // run's total: with two good files the summary is expected to say "Copied 2 of 3 files" and to
    // count 1 failed.
    const protocol::WpdMediaListing fileUnreadable{.unreadable = 1, .unreadablePaths = {"/Internal Storage/DCIM/100APPLE"},
                                                   .unreadableListed = {2},
                                                   .unreadableObjects = {"/Internal Storage/DCIM/100APPLE/IMG_0774.HEIC"},
                                                   .unreadableUnlisted = {false}};
    // A folder that could not be listed at all. How many files it holds is unknown, so the total
    // stays at the files that were seen, "Copied 1 of 1 file", while the failed count still rises
    // to 1 and the line speaks of a folder.
    const protocol::WpdMediaListing folderUnreadable{.unreadable = 1, .unreadablePaths = {"/Internal Storage/DCIM/101APPLE"},
                                                     .unreadableListed = {0}, .unreadableUnlisted = {true}};
    const FakeWpdHost::StoredObject readFails{.copyError = "Read from device failed (HRESULT 0x8007001F)"};
    // What is done to the run besides starting it; the loop below turns each value into its step
    // before the transfer that is checked.
    enum class Then { nothing, cancelAtFirstRow, listingFails, runAgain };
    // An empty string means that the line is hidden. The exit codes expected here are 0 for
    // complete, 1 for cancelled or disconnected, 2 when the listing fails and 3 for a run that
    // finished with problems.
    const struct {
        const char *what;
        std::vector<PhoneFile> files;
        std::optional<protocol::WpdMediaListing> unreadable;
        Then then;
        QString heading;
        Glyph glyph;
        QString filesLine;      // empty: hidden
        QString failed;         // the Failed counter
        QString notTransferred; // empty: hidden
        QString unreadableLine; // empty: hidden
        int exitCode;
        // The default lets the other rows leave it out. Both rows with wrong sizes serve JPEG
        // bytes, yet the advice is expected just for the file named HEIC, since a JPG with JPEG
        // bytes was not converted.
        bool keepOriginals = false; // the advice for a phone that converts as it sends
    } cases[] = {
        {"all copied", {{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}}, {}, Then::nothing, u"Transfer complete"_s,
         Glyph::taskAlt, u"Copied 2 of 2 files."_s, u"0"_s, {}, {}, 0},
        {"nothing new", {{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}}, {}, Then::runAgain, u"Transfer complete"_s,
         Glyph::taskAlt, u"All 2 files were already in the folder."_s, u"0"_s, {}, {}, 0},
        {"some failed", {{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh", readFails}, {"IMG_0003.JPG", "ijkl"}}, {},
         Then::nothing, u"Finished with problems"_s, Glyph::warningAmber, u"Copied 2 of 3 files."_s, u"1"_s,
         u"1 file was not transferred and is still on the phone."_s, {}, 3},
        // A live photo whose picture cannot be read takes its movie with it; one more file cannot even be described.
        {"all failed, one unreadable", {{"IMG_0001.HEIC", "abcd", readFails}, {"IMG_0001.MOV", "efgh"}}, fileUnreadable,
         Then::nothing, u"Finished with problems"_s, Glyph::warningAmber, u"Copied 0 of 3 files."_s, u"3"_s,
         u"3 files were not transferred and are still on the phone."_s, u"The phone could not read DCIM/100APPLE/IMG_0774.HEIC."_s, 3},
        {"unreadable file", {{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}}, fileUnreadable, Then::nothing,
         u"Finished with problems"_s, Glyph::warningAmber, u"Copied 2 of 3 files."_s, u"1"_s,
         u"1 file was not transferred and is still on the phone."_s, u"The phone could not read DCIM/100APPLE/IMG_0774.HEIC."_s, 3},
        {"unreadable folder", {{"IMG_0001.JPG", "abcd"}}, folderUnreadable, Then::nothing, u"Finished with problems"_s,
         Glyph::warningAmber, u"Copied 1 of 1 file."_s, u"1"_s, u"1 folder was not transferred and is still on the phone."_s,
         u"The phone could not list the folder DCIM/101APPLE; the files in it were not transferred."_s, 3},
        {"cancelled", {{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}}, {}, Then::cancelAtFirstRow, u"Transfer cancelled"_s,
         Glyph::infoOutline, u"Copied 1 of 2 files."_s, u"0"_s, u"1 file was not transferred and is still on the phone."_s, {}, 1},
        {"unplugged", {{"IMG_0001.JPG", "abcd", {.disconnectDuringCopy = true}}}, {}, Then::nothing, u"Device disconnected"_s,
         Glyph::infoOutline, u"Copied 0 of 1 file."_s, u"1"_s, u"1 file was not transferred and is still on the phone."_s, {}, 1},
        {"listing failed", {{"IMG_0001.JPG", "abcd"}}, {}, Then::listingFails, u"Transfer stopped"_s, Glyph::infoOutline, {},
         u"0"_s, {}, {}, 2},
        // A size the phone lists wrongly fails its file; only JPEG bytes under a HEIC's name are a conversion.
        {"a size the phone lists wrongly", {{"IMG_0001.JPG", "\xFF\xD8\xFF\xE0 a jpeg", {}, 100}, {"IMG_0002.JPG", "efgh"}}, {},
         Then::nothing, u"Finished with problems"_s, Glyph::warningAmber, u"Copied 1 of 2 files."_s, u"1"_s,
         u"1 file was not transferred and is still on the phone."_s, {}, 3},
        {"a HEIC sent as a JPEG of another size", {{"IMG_0001.HEIC", "\xFF\xD8\xFF\xE0 a jpeg", {}, 100}, {"IMG_0002.JPG", "efgh"}},
         {}, Then::nothing, u"Finished with problems"_s, Glyph::warningAmber, u"Copied 1 of 2 files."_s, u"1"_s,
         u"1 file was not transferred and is still on the phone."_s, {}, 3, true},
    };
    // Rig and window are new for every row, because a folder that already holds IMG_0001.JPG would
    // change the counts of the next run.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::ViewRig fresh;
        // The window is built before the search and the transfer, so it follows the run through
        // the controller as it would in use, and does not just draw a finished state.
        MainView shell(*fresh.controller);
        fresh.servePhone(c.files);
        if (c.unreadable)
            fresh.serveUnreadable(*c.unreadable);
        // The phone's files are scripted before this, so that the search finds them; what should
        // go wrong in the run itself is set up afterwards.
        fresh.searchWithDestination();
        if (c.then == Then::listingFails)
            fresh.host.answer(protocol::method::kEnumerateMedia, FakeWpdHost::Answer::error("io", "Device gone"));
        // Must be set up before the transfer starts, since the await below comes back when the run
        // is over. The first log row means one of the two files is done, which gives "Copied 1 of
        // 2 files", 0 failed and 1 not transferred.
        if (c.then == Then::cancelAtFirstRow) {
            fresh.onceWhen([](const TransferController &controller) { return !controller.state().log().empty(); },
                           [&] { fresh.controller->cancel(); });
        }
        // The first run places both files and finishing it makes way for another. The run checked
        // below then finds both in the folder and copies nothing.
        if (c.then == Then::runAgain) {
            await(fresh.controller->startTransfer());
            await(fresh.controller->finishTransfer());
        }
        await(fresh.controller->startTransfer());

        SummaryView &summary = *shell.summaryView();
        const TransferState &state = fresh.controller->state();
        // An ASSERT, because the checks that follow mean nothing if another screen is showing.
        ASSERT_EQ(shell.currentWidget(), &summary);
        EXPECT_EQ(summary.title(), c.heading);
        EXPECT_EQ(summary.card()->title(), c.heading);
        EXPECT_EQ(summary.card()->glyph(), c.glyph);
        // Just the warning icon has its own colour; cancelled, disconnected and stopped runs share
        // the primary colour with a complete one.
        EXPECT_EQ(summary.card()->glyphColor(),
                  c.glyph == Glyph::warningAmber ? AppTheme::light().colors.warning : AppTheme::light().colors.primary);
        EXPECT_EQ(shell.windowTitle(), c.heading + u" - Tarvane"_s);
        // The code is worked out from the same state the window shows, so the two cannot be
        // compared across different runs.
        EXPECT_EQ(CommandLineRun::exitCodeFor(state), c.exitCode);

        // The text of this line is compared only while it shows. The not-transferred and
        // unreadable lines below are compared in every row, so when hidden they must be empty too.
        EXPECT_EQ(summary.filesLine()->isHidden(), c.filesLine.isEmpty());
        if (!c.filesLine.isEmpty()) {
            EXPECT_EQ(summary.filesLine()->text(), c.filesLine);
        }
        // The fourth visible counter is Failed. The position counts visible labels, so a counter
        // that is newly shown before it would shift this index.
        EXPECT_EQ(summary.counterRow()->visibleLabels()[3]->countText(), c.failed);
        EXPECT_EQ(summary.notTransferredLine()->isHidden(), c.notTransferred.isEmpty());
        EXPECT_EQ(summary.notTransferredLine()->text(), c.notTransferred);
        EXPECT_EQ(summary.unreadableLines()->isHidden(), c.unreadableLine.isEmpty());
        EXPECT_EQ(summary.unreadableLines()->text(), c.unreadableLine);
        EXPECT_EQ(!summary.phoneConvertedLine()->isHidden(), c.keepOriginals);
        // Holds just for runs that reached their end. A cancelled run has 0 failed and 1 file not
        // transferred, so the sum would not match there.
        if (state.phase() == TransferPhase::done) {
            // One count: what did not arrive is the failed rows, no more, no fewer.
            EXPECT_EQ(state.failed(), state.filesNotTransferred() + state.unreadableFolders());
        }
        // Covers the rerun, the run where everything failed, the unplugged phone and the failed
        // listing: with no bytes copied there is no speed to tell.
        if (state.copied() == 0) {
            EXPECT_FALSE(summary.durationLine()->text().contains(u"MB/s"_s)) << summary.durationLine()->text().toStdString();
        }
        // What the line says is still on the phone is there.
        if (!c.unreadable && c.then != Then::listingFails) {
            // Counted from the fake phone and the disk, not from the state, so a wrong count in
            // the state cannot confirm itself. Rows with unreadable objects are left out because
            // those objects are not in the row's files, and after a failed listing the summary
            // gives no such count.
            std::int64_t onPhoneUncopied = 0;
            // The fake phone names its objects o1, o2 and so on in the order they were served,
            // hence the count from 1 and the step back by one to reach the file.
            for (std::size_t i = 1; i <= c.files.size(); ++i) {
                const QString name = QString::fromStdString(c.files[i - 1].name);
                // The served files are filed under the year 2024 in the destination. If the rig's
                // dates or the folder layout change, this path has to follow, or every file looks
                // unplaced.
                const bool placed = QFileInfo::exists(fresh.destination() + u"/2024/"_s + name);
                // The condition takes in both tests before the question mark: still on the phone
                // and not placed. In the cancelled row IMG_0001.JPG is placed and adds 0,
                // IMG_0002.JPG adds 1, which matches "1 file was not transferred".
                onPhoneUncopied += fresh.host.hasObject("o" + std::to_string(i)) && !placed ? 1 : 0;
            }
            EXPECT_EQ(onPhoneUncopied, state.filesNotTransferred());
        }
        // The line is there exactly when the run has a log, whatever its ending.
        const auto logPath = state.logPath();
        EXPECT_EQ(summary.logPathLine()->isHidden(), !logPath.has_value());
        EXPECT_EQ(summary.messageLine()->text(),
                  c.then == Then::listingFails ? u"Could not list the device files: Device gone"_s : state.message().value_or(QString()));
    }
}

// The line reports what became of the originals, not what was asked for. A phone that refuses to
// delete gives "0 originals deleted from the device, 2 kept" for a move, and the heading is still
// "Transfer complete" because both files arrived.
TEST_F(SummaryViewTest, originalsLineTellsWhatHappenedOnTheDevice)
{
    const struct {
        const char *what;
        bool copyOnly;
        // Handed to the fake phone's files as it is. The converting row serves its own files, both
        // deletable, so there this value is not read.
        std::optional<bool> canDelete;
        QString line;
        bool message;
        bool converting = false; // the phone sends JPEG bytes for its HEIC pictures
    } cases[] = {
        {"copy-only", true, true, u"Copy-only mode: all originals were kept on the device."_s, false},
        {"move", false, true, u"2 originals deleted from the device, 0 kept."_s, false},
        {"move on a phone that refuses", false, false, u"0 originals deleted from the device, 2 kept."_s, true},
        {"move from a phone that converts", false, true, u"1 originals deleted from the device, 1 kept."_s, false, true},
    };
    for (const auto &c : cases) {
        test::ViewRig fresh;
        MainView shell(*fresh.controller);
        // No listed size is given for the HEIC, unlike the row with size 100 in the test above, so
        // here the converted picture counts as transferred. Its original is kept although the
        // phone would allow deleting it, and the JPG's is deleted: 1 and 1.
        if (c.converting)
            fresh.servePhone({{"IMG_0001.HEIC", "\xFF\xD8\xFF\xE0 a jpeg", {.canDelete = true}}, {"IMG_0002.JPG", "efgh", {.canDelete = true}}});
        else
            fresh.servePhone({{"IMG_0001.JPG", "abcd", {.canDelete = c.canDelete}}, {"IMG_0002.JPG", "efgh", {.canDelete = c.canDelete}}});
        fresh.searchWithDestination(c.copyOnly);
        await(fresh.controller->startTransfer());

        SummaryView &summary = *shell.summaryView();
        EXPECT_EQ(summary.title(), u"Transfer complete"_s) << c.what;
        EXPECT_EQ(summary.originalsLine()->text(), c.line) << c.what;
        // A move shows one counter more than a copy-only run, 5 against 4.
        EXPECT_EQ(summary.counterRow()->visibleLabels().size(), c.copyOnly ? 4 : 5) << c.what;
        // Among these rows a message is expected only for the phone that refuses to delete; the
        // kept original of a converted picture is explained by the line checked next.
        EXPECT_EQ(!summary.messageLine()->isHidden(), c.message) << c.what;
        EXPECT_EQ(!summary.phoneConvertedLine()->isHidden(), c.converting) << c.what;
        if (c.converting) {
            EXPECT_EQ(summary.phoneConvertedLine()->text(),
                      u"Your iPhone converted photos while sending them. On the iPhone, set Settings > Photos > Transfer to Mac or "
                      u"PC to Keep Originals, then transfer again."_s);
        }
    }
}

// A run with a backup folder offers to open that folder too; a run without one does not.
TEST_F(SummaryViewTest, aRunWithABackupFolderOffersToOpenIt)
{
    UrlCatcher catcher;
    // The handler is set for the whole process, so from here on every file address goes to the
    // catcher and no real file manager opens.
    QDesktopServices::setUrlHandler(u"file"_s, &catcher, "open");
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    const QString backup = rig.temp.filePath(u"Backup"_s);
    // The backup folder is set before the run, and copyWith leaves the other settings as they
    // were.
    await(rig.controller->updateSettings(rig.controller->settings().copyWith({.backup = backup})));
    rig.searchWithDestination();
    await(rig.controller->startTransfer());
    ASSERT_EQ(rig.controller->state().backupPath(), backup);
    EXPECT_FALSE(view().openBackupButton()->isHidden());
    EXPECT_EQ(view().openBackupButton()->text(), u"Open backup folder"_s);
    // Both folders are on the test's one drive: the summary says what that backup does not guard against, and names
    // the destination once (in the files line), the log by its name.
    EXPECT_TRUE(test::waitUntil([&] { return !view().sameDriveLine()->isHidden(); }));
    // The line is waited for above because it may appear after the summary does; reading its text
    // at once could find it not yet filled in.
    EXPECT_EQ(view().sameDriveLine()->text(), u"On the same drive as the destination: a failing drive would take both copies."_s);
    EXPECT_TRUE(view().filesLine()->text().contains(rig.destination())) << view().filesLine()->text().toStdString();
    // With a backup the log is given by file name alone. Without one, as at the end of this test,
    // the line holds the full path.
    EXPECT_EQ(view().logPathLine()->text(),
              u"Log: "_s + QFileInfo(*rig.controller->state().logPath()).fileName() + u", in the destination folder"_s);
    view().openBackupButton()->click();
    // Removed before the next ASSERT, which could leave the function and destroy the catcher while
    // it was still registered.
    QDesktopServices::unsetUrlHandler(u"file"_s);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toLocalFile(), backup);

    // The first run has to be finished before the backup is turned off and a second one starts.
    // The window is the same, so the checks below also show that nothing of the first run's backup
    // stays visible.
    await(rig.controller->finishTransfer());
    await(rig.controller->turnOffBackup());
    await(rig.controller->startTransfer());
    // Any ending will do here; the file is already in the destination and the test is about the
    // buttons and lines.
    ASSERT_TRUE(rig.controller->state().phase().isEnd());
    EXPECT_FALSE(rig.controller->state().backupPath());
    EXPECT_TRUE(view().openBackupButton()->isHidden());
    EXPECT_FALSE(view().openFolderButton()->isHidden());
    EXPECT_TRUE(view().sameDriveLine()->isHidden());
    EXPECT_EQ(view().logPathLine()->text(), u"Log: "_s + *rig.controller->state().logPath());
}

TEST_F(SummaryViewTest, folderAndLogOpenInOneClickAndThePathCopiesFromItsMenu)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"file"_s, &catcher, "open");
    // One file fails and one is copied, so the same run gives a log to open, a line in the error
    // colour and an ordinary line to compare it with.
    rig.servePhone({{"IMG_0001.JPG", "abcd", {.copyError = "read error"}}, {"IMG_0002.JPG", "efgh"}});
    rig.searchWithDestination();
    await(rig.controller->startTransfer());
    const QString logPath = rig.controller->state().logPath().value_or(QString());
    ASSERT_FALSE(logPath.isEmpty());

    view().openFolderButton()->click();
    view().openLogButton()->click();
    // The handler goes away here for two reasons: the catcher is a local object, and the second
    // click on the folder button needs a desktop that cannot open anything.
    QDesktopServices::unsetUrlHandler(u"file"_s);
    ASSERT_EQ(catcher.opened.size(), 2);
    // Canonical paths are compared, so a link or another spelling of the same temporary folder
    // does not count as a difference.
    EXPECT_EQ(QDir(catcher.opened[0].toLocalFile()).canonicalPath(), QDir(rig.destination()).canonicalPath());
    EXPECT_EQ(catcher.opened[1].toLocalFile(), logPath);
    EXPECT_TRUE(view().openProblemLine()->isHidden());

    // With nothing on this computer to open a folder (no file manager; the offscreen platform has none either),
    // the window says so, and where the folder is.
    view().openFolderButton()->click();
    EXPECT_FALSE(view().openProblemLine()->isHidden());
    // The log lies in the destination folder, so its parent is the folder the message has to name.
    EXPECT_EQ(view().openProblemLine()->text(),
              u"Could not open the folder: this computer has no program set up to open it. It is at "_s
                  + QFileInfo(logPath).absolutePath());

    // The caller gets the menu to keep, so it is deleted once both actions have been tried. The
    // actions are found by object name, which must stay the same for this to work.
    QMenu *menu = view().logPathMenu();
    menu->findChild<QAction *>(u"copyAction"_s)->trigger();
    // Copying gives the bare path, ready to paste, while selecting everything below also takes in
    // the "Log: " label.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), logPath);
    menu->findChild<QAction *>(u"selectAllAction"_s)->trigger();
    EXPECT_EQ(view().logPathLine()->selectedText(), u"Log: "_s + logPath);
    delete menu;

    // The failed file's line comes first, in the error colour.
    const GroupListModel &model = *view().groupList()->model();
    const QModelIndex failed = model.index(0);
    EXPECT_EQ(failed.data(GroupListModel::NameRole).toString(), u"IMG_0001.JPG"_s);
    // A copied line gives no colour at all, which leaves the choice to the view; only the failed
    // one brings its own.
    EXPECT_EQ(model.data(failed, Qt::ForegroundRole).value<QBrush>().color(), AppTheme::light().colors.error);
    EXPECT_FALSE(model.data(model.index(1), Qt::ForegroundRole).isValid());
}

// A line opens its group's first placed file the way Open folder opens the folder, by Enter or a double-click; a
// failed line opens nothing. Once the run is over, the lines on screen ask for their pictures and draw them.
TEST_F(SummaryViewTest, aLineOpensItsPlacedFileAndShowsItsPictureOnceTheRunIsOver)
{
    const QColor magenta(255, 0, 255);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"file"_s, &catcher, "open");
    rig.servePhone({{"IMG_0001.HEIC", "abcd"}, {"IMG_0001.MOV", "efgh"}, {"IMG_0002.JPG", "ijkl", {.copyError = "read error"}}});
    rig.searchWithDestination();
    // Shared with the preview server, which notes in it the keys it is asked for; the test looks
    // up the pair's key there afterwards.
    auto asked = std::make_shared<QStringList>();
    test::servePreviews(*rig.controller, magenta, asked);
    // The window must really be shown, because pictures are requested for lines on screen and the
    // test later looks for drawn magenta.
    main.show();
    await(rig.controller->startTransfer());
    ASSERT_EQ(main.currentWidget(), &view());

    const GroupListModel &model = *view().groupList()->model();
    // Three files make two lines: the HEIC and the MOV with the same base name are one group.
    ASSERT_EQ(model.rowCount(), 2);
    // The failed file was served last and still comes first, so this order is the list's doing and
    // not the phone's.
    const QModelIndex failed = model.index(0);
    const QModelIndex pair = model.index(1);
    ASSERT_TRUE(failed.data(GroupListModel::FailedRole).toBool());
    ASSERT_EQ(pair.data(GroupListModel::OthersRole).toString(), u"with IMG_0001.MOV"_s);
    const QString key = pair.data(GroupListModel::KeyRole).toString();
    // Previews arrive some time after the run ends. Without this wait the check for magenta could
    // look at the list before there is a picture to draw.
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->previews().state(key) == PreviewCache::State::picture; }));
    EXPECT_TRUE(asked->contains(key));
    QListView &list = *view().groupList()->view();
    EXPECT_TRUE(test::drawsColor(*list.viewport(), magenta));

    // Enter acts on the current line. The failed line is tried first, so a total of one opened
    // address shows that it opened nothing and the pair opened once.
    list.setCurrentIndex(failed);
    QTest::keyClick(&list, Qt::Key_Return);
    list.setCurrentIndex(pair);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(catcher.opened.size(), 1) << "Enter";
    // A double-click as the desktop delivers it: a click, then the second press.
    const QPoint middle = list.visualRect(pair).center();
    // The position is in the viewport's coordinates, so the mouse events go to the viewport and
    // not to the list around it. The single click must not open the file by itself, or the final
    // list would hold more than two addresses.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, middle);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, middle);
    QDesktopServices::unsetUrlHandler(u"file"_s);

    // Where the picture ended up is read from the run's log. If no row matches or it has no
    // target, this stays empty and the ASSERT stops the test. The final comparison wants this path
    // twice, by Enter and by double-click, so opening the movie instead would fail.
    QString placed;
    for (const LogEntry &row : rig.controller->state().log()) {
        if (row.source() == u"IMG_0001.HEIC"_s)
            placed = row.target().value_or(QString());
    }
    ASSERT_FALSE(placed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(placed));
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl::fromLocalFile(placed), QUrl::fromLocalFile(placed)}));
}

TEST_F(SummaryViewTest, linesAreInRunOrderThePathIsSelectableAndDoneGoesHomeSearching)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}, {"IMG_0003.PNG", "ijkl"}});
    rig.searchWithDestination();
    await(rig.controller->startTransfer());

    const GroupListModel &model = *view().groupList()->model();
    ASSERT_EQ(model.rowCount(), 3);
    // The spoken text joins the file's name, what happened to it and what became of its original,
    // so a screen reader gets the whole line.
    EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), u"IMG_0001.JPG, Copied, kept on the phone"_s);
    EXPECT_EQ(model.index(2).data(Qt::AccessibleTextRole).toString(), u"IMG_0003.PNG, Copied, kept on the phone"_s);
    EXPECT_TRUE(view().logPathLine()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    // Noted before the click, so that the comparison at the end sees just the searches Done
    // caused: exactly one, neither none nor a repeat.
    const int searches = rig.host.callCount(protocol::method::kListDevices);
    ASSERT_TRUE(view().doneButton()->isEnabled());
    // Nothing is awaited between this click and the checks of the home screen, so the switch and
    // the clearing of the old device data have to happen within the click itself.
    view().doneButton()->click();
    // The home screen is back at once, already searching: the old device data is gone before it is drawn.
    EXPECT_EQ(main.currentWidget(), main.homeView());
    EXPECT_EQ(main.homeView()->findChild<QLabel *>(u"deviceStatus"_s)->text(), u"Searching for iPhone/iPad..."_s);
    EXPECT_TRUE(main.homeView()->findChild<QLabel *>(u"mediaLine"_s)->isHidden());
    // The search runs on after the click; its calls are counted once the phone is ready again.
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->deviceStatus() == DeviceStatus::ready; }));
    EXPECT_EQ(rig.host.callCount(protocol::method::kListDevices), searches + 1);
}

} // namespace
} // namespace tarvane::app

#include "summary_view_test.moc"
