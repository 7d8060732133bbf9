// The transfer screen over the real controller and a real run against the scripted phone.
#include "app/views/elements/busy_bar.h"
#include "app/views/elements/counter_label.h"
#include "app/views/elements/counter_row.h"
#include "app/views/elements/elided_label.h"
#include "app/views/elements/log_list_card.h"
#include "app/views/elements/picture_tile.h"
#include "app/views/elements/progress_panel.h"
#include "app/views/elements/section_card.h"
#include "app/views/close_guard.h"
#include "app/views/main_view.h"
#include "app/views/summary_view.h"
#include "app/views/tarvane_app.h"
#include "app/views/transfer_view.h"
#include "protocol/bridge_protocol.h"
#include "tests/app/views/view_test_support.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QLabel>

#include <gmock/gmock.h>

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::PhoneFile;

// Runs the transfer screen inside a main view against a real controller and a scripted phone, then
// compares what the widgets show with what the run has done. Mid-run checks work in two ways: a
// onceWhen action notes values in locals that are checked after the run, or a copy held on the
// phone keeps the run still while the screen is read. A phone is served and searched before
// startTransfer, and actions are registered before it too. Each run is awaited before its test
// ends, with held copies released first.
bool copyingWithEntries(const TransferController &controller, std::size_t entries)
{
    return controller.state().phase() == TransferPhase::copying && controller.state().log().size() >= entries;
}

// Takes the texts from left to right as visibleLabels gives them, so comparing the whole list
// checks the number and order of the counters as well as their values.
QStringList countsOf(const CounterRow &row)
{
    QStringList counts;
    for (const CounterLabel *label : row.visibleLabels())
        counts << label->countText();
    return counts;
}

class TransferViewTest : public ::testing::Test
{
protected:
    // Dereferences without a check, so the main view must already have its transfer screen when a
    // test calls this.
    TransferView &view() const { return *main.transferView(); }

    // A file after the ones the checks look at, so the run is still copying when they look.
    static PhoneFile laterFile(std::string name = "IMG_0099.MOV") { return {std::move(name), std::string(40, 'v')}; }

    // Declared before main, which is built on the rig's controller: members are destroyed in
    // reverse order, so the screens go before the controller they use.
    test::ViewRig rig;
    MainView main{*rig.controller};
};

TEST_F(TransferViewTest, preparingShowsOnlyTheMovingBarWithZeroCountersAndNoLines)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();

    // The task runs up to its first wait before this returns, so the phase is already preparing.
    // The event loop does not turn again until the await, so the run cannot move on during the
    // checks.
    auto transfer = rig.controller->startTransfer();
    ASSERT_EQ(rig.controller->state().phase(), TransferPhase::preparing);
    EXPECT_EQ(main.currentWidget(), &view());
    EXPECT_EQ(view().title(), u"Copying photos"_s);
    EXPECT_EQ(view().progressCard()->title(), u"Listing files on the device..."_s);
    EXPECT_EQ(view().progressCard()->glyph(), Glyph::sync);
    EXPECT_FALSE(view().busyBar()->isHidden());
    EXPECT_TRUE(view().progressPanel()->isHidden());
    EXPECT_TRUE(view().messageRow()->isHidden());
    // Four counters, not five: searchWithDestination copies by default, and the counter for
    // deleted files belongs to a move.
    EXPECT_EQ(countsOf(*view().counterRow()), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_EQ(view().logList()->model()->rowCount(), 0);
    EXPECT_TRUE(view().cancelButton()->isEnabled());
    await(std::move(transfer));

    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::done);
    EXPECT_EQ(main.currentWidget(), main.summaryView());
}

TEST_F(TransferViewTest, titleAndCounterRowFollowTheMode)
{
    // The two modes differ in the title and in the fifth counter, which only a move shows.
    const struct {
        bool copyOnly;
        QString title;
        QStringList labels;
    } cases[] = {
        {true, u"Copying photos"_s, {u"Copied"_s, u"Skipped"_s, u"Renamed"_s, u"Failed"_s}},
        {false, u"Moving photos"_s, {u"Copied"_s, u"Skipped"_s, u"Renamed"_s, u"Failed"_s, u"Deleted from device"_s}},
    };
    for (const auto &c : cases) {
        // Each mode gets its own rig and main view, so the second run starts without the log,
        // counters or end phase of the first. The fixture's own rig stays idle here.
        test::ViewRig fresh;
        MainView shell(*fresh.controller);
        fresh.servePhone({{"IMG_0001.JPG", "abcd"}, laterFile()});
        fresh.searchWithDestination(c.copyOnly);
        QString title;
        QStringList labels;
        // The values are noted during the run and checked after it, because by then the summary
        // has taken the place of this screen. The later file keeps the run copying when the first
        // entry arrives.
        fresh.onceWhen([](const TransferController &controller) { return copyingWithEntries(controller, 1); }, [&] {
            // A new entry alone waits for the next timed drawing; this draws the current state
            // now, so the widgets can be read inside the notification.
            shell.showLatest();
            title = shell.transferView()->title();
            for (const CounterLabel *label : shell.transferView()->counterRow()->visibleLabels())
                labels << label->label();
        });
        await(fresh.controller->startTransfer());
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(TransferViewTest, progressPanelAndNewestFirstLinesFollowTheRun)
{
    // The three short files fit in one 4-byte chunk each, while the last one has 40 bytes and
    // needs ten. So the third entry is logged with the fourth file still to finish, which gives 3
    // rows and "3 of 4 files".
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}, {"IMG_0003.PNG", "ijkl"}, laterFile()});
    rig.searchWithDestination();
    QStringList firstRows;
    QString lastRow;
    QString unit;
    QString fileName;
    int rows = 0;
    bool panelShown = false;
    rig.onceWhen([](const TransferController &controller) { return copyingWithEntries(controller, 3); }, [&] {
        main.showLatest();
        const LogListModel &model = *view().logList()->model();
        rows = model.rowCount();
        // Rows run from newest to oldest: rows 0 and 1 are the third and second files, and the
        // last row, 2, is the first file.
        for (int row = 0; row < 2; ++row)
            firstRows << model.data(model.index(row)).toString();
        lastRow = model.data(model.index(rows - 1)).toString();
        unit = view().progressPanel()->counterText();
        fileName = view().progressPanel()->fileName()->text();
        panelShown = !view().progressPanel()->isHidden() && view().busyBar()->isHidden();
    });
    await(rig.controller->startTransfer());

    EXPECT_EQ(rows, 3);
    EXPECT_EQ(firstRows, (QStringList{u"IMG_0003.PNG - Copied, kept on the phone"_s, u"IMG_0002.JPG - Copied, kept on the phone"_s}));
    EXPECT_EQ(lastRow, u"IMG_0001.JPG - Copied, kept on the phone"_s);
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(unit, u"3 of 4 files"_s) << "the third file was just recorded";
}

// Beside the file's name: its group's picture when one was fetched before the run, else a plain tile naming its type;
// the tile keeps its size from file to file.
TEST_F(TransferViewTest, theCurrentGroupShowsItsFetchedPictureElseAPlainTile)
{
    // Far from plain backgrounds for drawsColor, which accepts a summed channel difference below
    // 30: white is 255 away from this colour and black 510.
    const QColor magenta(255, 0, 255);
    rig.servePhone({{"IMG_0001.JPG", "abcd", {.holdCopy = true}}, {"IMG_0002.MOV", "efgh"}, laterFile()});
    rig.searchWithDestination();
    // Comes after the search because it hands the cache's current source back to it, and that must
    // be the device just found.
    test::servePreviews(*rig.controller, magenta);
    // servePhone numbers objects by position, so "o1" is IMG_0001.JPG. Only this one is asked for,
    // which leaves the second file without a picture.
    rig.controller->previews().want({u"o1"_s});
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->previews().state(u"o1"_s) == PreviewCache::State::picture; }));

    QImage secondPicture;
    QString secondType;
    QSize secondSize;
    // The tile is read inside the notification that names the second file, since it goes on to the
    // next file as soon as the run does.
    rig.onceWhen([](const TransferController &controller) { return controller.state().currentFile() == u"IMG_0002.MOV"_s; },
                 [&] {
                     main.showLatest();
                     const PictureTile &tile = *view().progressPanel()->picture();
                     secondPicture = tile.picture();
                     secondType = tile.fileType();
                     secondSize = tile.size();
                 });
    auto transfer = rig.controller->startTransfer();
    // Both conditions are needed: the state names the first file, and the phone has been asked for
    // a copy. With that copy held, the tile can be examined at leisure.
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->state().currentFile() == u"IMG_0001.JPG"_s
                                        && rig.host.callCount(protocol::method::kCopyObject) >= 1; }));
    main.showLatest();
    PictureTile &tile = *view().progressPanel()->picture();
    EXPECT_FALSE(tile.picture().isNull());
    EXPECT_TRUE(test::drawsColor(tile, magenta));
    const QSize firstSize = tile.size();
    // The picture, its drawn colour and the tile's size are all taken before this line; without it
    // the await below would never see the run end.
    rig.host.releaseHeldCopies();
    await(std::move(transfer));

    EXPECT_TRUE(secondPicture.isNull()) << "the run does not fetch pictures";
    EXPECT_EQ(secondType, u"MOV"_s);
    EXPECT_EQ(secondSize, firstSize);
}

TEST_F(TransferViewTest, progressLineTellsBytesThenSpeedThenTimeLeftAndTheTitleThePercentage)
{
    // A scripted clock moves 200 ms with every state the run publishes: the speed is unknown at first,
    // then reads in MB/s, and the time left appears once the speed has had a few seconds to settle.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    // Both lambdas hold the clock through a shared pointer, so it lives as long as the controller
    // keeps either of them.
    rig.controller->setRateClock([now] { return *now; });
    rig.controller->addListener([now] { *now += std::chrono::milliseconds(200); });
    std::vector<PhoneFile> files;
    // Four files of 250,000 bytes make the 1,000,000 bytes shown as "1.0 MB". In chunks of 12,500
    // bytes each file takes 20, so the run publishes many states to look at.
    for (int i = 1; i <= 4; ++i)
        files.push_back({"IMG_000" + std::to_string(i) + ".JPG", std::string(250000, 'x')});
    rig.servePhone(files, 12500);  // small chunks: only the file being placed publishes its progress
    rig.searchWithDestination();

    // Line and window title are taken at the same moment, so the percentage can be checked against
    // the very state whose line had settled.
    struct Seen {
        QString line;
        QString title;
    };
    std::vector<Seen> seen;
    // A plain listener rather than onceWhen, because every copying state is collected. Other
    // phases are passed over, so the first element is the first state of copying.
    rig.controller->addListener([&] {
        if (rig.controller->state().phase() != TransferPhase::copying)
            return;
        main.showLatest();
        seen.push_back({view().progressPanel()->amountsText(), main.windowTitle()});
    });
    await(rig.controller->startTransfer());

    // Also guards the front() and back() calls below against an empty list.
    ASSERT_GT(seen.size(), 20u);
    EXPECT_EQ(seen.front().line, u"0 KB of 1.0 MB"_s) << "no speed before any has been measured";
    EXPECT_EQ(seen.front().title, u"0% - Tarvane"_s);
    // Matches a line such as "300 KB of 1.0 MB - 1.2 MB/s - about 3 s left". It needs both speed
    // and time left, so the opening "0 KB of 1.0 MB" does not match, nor does a line whose copied
    // amount already reads 1.0 MB.
    const QRegularExpression settled(uR"(^(\d+ KB|0\.\d MB) of 1\.0 MB - \d+\.\d MB/s - (about \d+ (s|min)|less than 10 s) left$)"_s);
    const auto firstSettled = std::find_if(seen.begin(), seen.end(), [&](const Seen &s) { return settled.match(s.line).hasMatch(); });
    ASSERT_NE(firstSettled, seen.end()) << seen.back().line.toStdString();
    const QRegularExpression percent(uR"(^(\d+)% - Tarvane$)"_s);
    const QRegularExpressionMatch match = percent.match(firstSettled->title);
    ASSERT_TRUE(match.hasMatch()) << firstSettled->title.toStdString();
    // Strictly between the ends: a settled line comes after some bytes have arrived and before all
    // of them have.
    EXPECT_GT(match.captured(1).toInt(), 0);
    EXPECT_LT(match.captured(1).toInt(), 100);
    EXPECT_EQ(main.windowTitle(), u"Transfer complete - Tarvane"_s) << "the percentage goes with the run, the ending follows it";
    // MatchesRegex must cover the whole text, and it uses GoogleTest's own regex syntax, hence
    // [0-9] here where the Qt patterns above have \d.
    EXPECT_THAT(main.summaryView()->durationLine()->text().toStdString(),
                ::testing::MatchesRegex(R"(Took [0-9]+ s - average [0-9]+\.[0-9] MB/s\.)"));
}

TEST_F(TransferViewTest, escapeAsksBeforeCancellingAndKeepCopyingKeepsTheRun)
{
    // The first file gives the log entry waited for, the second holds the run in copying while the
    // questions are answered, and the third is still uncopied when the run is stopped.
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0099.MOV", "held", {.holdCopy = true}}, laterFile("IMG_0100.MOV")});
    rig.searchWithDestination();
    auto transfer = rig.controller->startTransfer();
    ASSERT_TRUE(test::waitUntil([&] { return copyingWithEntries(*rig.controller, 1); }));
    main.showLatest();

    QTest::keyClick(view().cancelButton(), Qt::Key_Escape);
    ASSERT_NE(view().openQuestion(), nullptr);
    EXPECT_EQ(view().openQuestion()->question(), u"Stop the transfer? Files not yet copied stay on the device."_s);
    QTest::keyClick(view().openQuestion(), Qt::Key_Escape); // Escape on the question keeps the run
    // The question goes away through the event loop, so the test waits for that before asking
    // again; otherwise the second check could find the first question.
    ASSERT_TRUE(test::waitUntil([&] { return view().openQuestion() == nullptr; }));
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::copying);

    QTest::keyClick(view().cancelButton(), Qt::Key_Escape);
    ASSERT_NE(view().openQuestion(), nullptr);
    view().openQuestion()->stopButton()->click();
    // Let go only after stopping was chosen. Released earlier, the copy could end and the run go
    // on to the next file before the cancel reached it.
    rig.host.releaseHeldCopies();
    await(std::move(transfer));
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::cancelled);
}

// Both questions before a run is stopped name what goes on when it is not: copying, or moving.
TEST_F(TransferViewTest, theStopQuestionsOfferToKeepCopyingOrKeepMoving)
{
    for (const bool copyOnly : {true, false}) {
        SCOPED_TRACE(copyOnly ? "copy" : "move");
        test::ViewRig fresh;
        // Declared after the rig, so the window and the screens in it are destroyed before the
        // controller.
        QWidget window;
        new TarvaneApp(*fresh.controller, &window, QString());
        MainView &shell = *window.findChild<MainView *>();
        window.show();
        fresh.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0099.MOV", "held", {.holdCopy = true}}});
        fresh.searchWithDestination(copyOnly);
        auto transfer = fresh.controller->startTransfer();
        // The held copy has been asked for: the run waits on it until it is let go.
        ASSERT_TRUE(test::waitUntil([&] { return fresh.host.callCount(protocol::method::kCopyObject) == 2; }));
        shell.showLatest();
        const QString keep = copyOnly ? u"Keep copying"_s : u"Keep moving"_s;

        shell.transferView()->askToCancel();
        ASSERT_NE(shell.transferView()->openQuestion(), nullptr);
        EXPECT_EQ(shell.transferView()->openQuestion()->keepButton()->text(), keep);
        shell.transferView()->openQuestion()->keepButton()->click();

        // close() returns false when the close is refused: during a run the guard keeps the window
        // open and asks its own question, separate from the one on the transfer screen.
        EXPECT_FALSE(window.close());
        auto *guard = window.findChild<CloseGuard *>();
        ASSERT_NE(guard->openQuestion(), nullptr);
        EXPECT_EQ(guard->openQuestion()->keepButton()->text(), keep);
        guard->openQuestion()->keepButton()->click();

        // Both questions were answered with keep, so the run is still alive. It is cancelled
        // directly and its held copy let go, so that it ends before this round's rig and window
        // are destroyed.
        fresh.controller->cancel();
        fresh.host.releaseHeldCopies();
        await(std::move(transfer));
    }
}

TEST_F(TransferViewTest, progressWithinCopyingIsDrawnWithinTheIntervalAndPhaseChangesAtOnce)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0099.MOV", "held", {.holdCopy = true}}});
    rig.searchWithDestination();
    // Starts at -1 so that an action that never ran cannot pass for the expected 0 rows.
    int rowsAtFirstEntry = -1;
    bool copyingShownAtOnce = false;
    // No showLatest in this test: what counts is what the screen draws by itself. The change to
    // copying must be visible within the same notification.
    rig.onceWhen([](const TransferController &controller) { return controller.state().phase() == TransferPhase::copying; },
                 [&] { copyingShownAtOnce = !view().progressPanel()->isHidden(); });
    rig.onceWhen([](const TransferController &controller) { return copyingWithEntries(controller, 1); },
                 [&] { rowsAtFirstEntry = view().logList()->model()->rowCount(); });
    auto transfer = rig.controller->startTransfer();
    // The held second file publishes no further entry, so the row that appears here comes from the
    // delayed drawing and not from later progress.
    ASSERT_TRUE(test::waitUntil([&] { return view().logList()->model()->rowCount() == 1; }));
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::copying);
    rig.host.releaseHeldCopies();
    await(std::move(transfer));

    EXPECT_TRUE(copyingShownAtOnce);
    EXPECT_EQ(rowsAtFirstEntry, 0) << "a line within copying waits for the next drawing";
    EXPECT_EQ(main.currentWidget(), main.summaryView()) << "the end phase is shown at once";
}

TEST_F(TransferViewTest, failedCountTurnsToTheErrorColourFromTheFirstFailure)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd", {.copyError = "read error"}}, laterFile()});
    rig.searchWithDestination();
    QColor colourAtFirstFailure;
    QString countAtFirstFailure;
    rig.onceWhen([](const TransferController &controller) { return controller.state().failed() == 1; }, [&] {
        main.showLatest();
        // Counters stand in the order Copied, Skipped, Renamed, Failed, so index 3 is the failed
        // one.
        const CounterLabel *failed = view().counterRow()->visibleLabels().at(3);
        colourAtFirstFailure = failed->countColor();
        countAtFirstFailure = failed->countText();
    });
    await(rig.controller->startTransfer());
    EXPECT_EQ(countAtFirstFailure, u"1"_s);
    // The light theme is the one the rig applies when it is built, so its error colour is the one
    // to expect.
    EXPECT_EQ(colourAtFirstFailure, AppTheme::light().colors.error);
}

TEST_F(TransferViewTest, messageRowAppearsOnlyWithAMessage)
{
    // A phone that refuses deletion gives the run its notice in the middle of a move.
    PhoneFile refusing{"IMG_0001.JPG", "abcd"};
    // servePhone starts each object from these faults and then fills in the bytes, so the refusal
    // applies to this file alone.
    refusing.faults.canDelete = false;
    rig.servePhone({refusing, laterFile()});
    // False asks for a move; a copy-only run would have no deletion for the phone to refuse.
    rig.searchWithDestination(false);
    bool shown = false;
    QString text;
    rig.onceWhen([](const TransferController &controller) { return copyingWithEntries(controller, 1); }, [&] {
        main.showLatest();
        shown = !view().messageRow()->isHidden();
        text = view().messageText();
    });
    await(rig.controller->startTransfer());
    EXPECT_TRUE(shown);
    EXPECT_EQ(text, rig.controller->state().message().value_or(u"(none)"_s));
}

TEST_F(TransferViewTest, cancelStaysEnabledAndTheRunEndsCancelledEvenWhenPressedTwice)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, laterFile(), laterFile("IMG_0100.MOV")});
    rig.searchWithDestination();
    bool enabledAfterPresses = false;
    rig.onceWhen([](const TransferController &controller) { return copyingWithEntries(controller, 1); }, [&] {
        // The button cancels without the question that Escape brings up. Both presses fall inside
        // one notification, so the second arrives before the run has had a chance to act on the
        // first.
        view().cancelButton()->click();
        view().cancelButton()->click();
        enabledAfterPresses = view().cancelButton()->isEnabled();
    });
    await(rig.controller->startTransfer());
    EXPECT_TRUE(enabledAfterPresses);
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::cancelled);
    EXPECT_EQ(main.currentWidget(), main.summaryView());
    EXPECT_EQ(main.summaryView()->title(), u"Transfer cancelled"_s);
}

TEST_F(TransferViewTest, cancelWhileListingStopsTheTransferBeforeAnyCopy)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();
    auto transfer = rig.controller->startTransfer();
    ASSERT_EQ(rig.controller->state().phase(), TransferPhase::preparing);
    // Pressed before the event loop turns again, so the listing cannot have finished and no file
    // can have been started.
    view().cancelButton()->click();
    await(std::move(transfer));
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::cancelled);
    // The cancelled phase alone would also fit a run stopped after a copy; the call count shows
    // that the phone was never asked for one.
    EXPECT_EQ(rig.host.callCount(protocol::method::kCopyObject), 0);
}

} // namespace
} // namespace tarvane::app
