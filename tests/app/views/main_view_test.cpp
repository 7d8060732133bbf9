// The shell: one screen per phase, and the application's title and look.
#include "app/views/close_guard.h"
#include "app/views/elements/toggle_switch.h"
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "app/views/summary_view.h"
#include "app/views/tarvane_app.h"
#include "app/views/transfer_view.h"
#include "app/views/window_fit.h"
#include "tests/app/views/view_test_support.h"

#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;

// The table pairs each phase with the screen expected for it. Preparing and copying share the
// transfer screen, while the four ways a run can end share the summary.
TEST(MainViewTest, everyPhaseHasExactlyOneScreen)
{
    test::ViewRig rig;
    MainView main(*rig.controller);
    const struct {
        TransferPhase phase;
        QWidget *screen;
    } cases[] = {
        {TransferPhase::idle, main.homeView()},           {TransferPhase::preparing, main.transferView()},
        {TransferPhase::copying, main.transferView()},    {TransferPhase::done, main.summaryView()},
        {TransferPhase::cancelled, main.summaryView()},   {TransferPhase::disconnected, main.summaryView()},
        {TransferPhase::error, main.summaryView()},
    };
    // Checked before the loop, so a phase added to TransferPhase stops the test here until the
    // table gains a row for it.
    ASSERT_EQ(std::size(cases), TransferPhase::values().size());
    for (const auto &c : cases)
        EXPECT_EQ(main.screenFor(c.phase), c.screen) << c.phase;
    // Looking up a screen does not switch to it: after screenFor was called for all seven phases,
    // the shell still shows home.
    EXPECT_EQ(main.currentWidget(), main.homeView());
}

TEST(MainViewTest, appFillsTheContainerWithTheTitleLocaleAndLook)
{
    // The rig is declared before the window, so it is destroyed after it and the controller
    // outlives the app that refers to it.
    test::ViewRig rig;
    QWidget window;
    // The window is the parent and deletes the app, which is why a plain new has no matching
    // delete.
    auto *app = new TarvaneApp(*rig.controller, &window, QString());
    EXPECT_EQ(app->parent(), &window);
    EXPECT_EQ(window.windowTitle(), u"Tarvane"_s);
    // A default-constructed QLocale reads the process-wide default, so this checks the locale the
    // whole program formats with, not one belonging to a widget.
    EXPECT_EQ(QLocale().name(), u"en_US"_s);
    EXPECT_EQ(window.palette().color(QPalette::Window), AppTheme::light().colors.window);
    EXPECT_EQ(app->mainView()->parentWidget(), &window);
    EXPECT_EQ(app->mainView()->currentWidget(), app->mainView()->homeView());
}

TEST(MainViewTest, theLookTurnsDarkOnlyWhereThePlatformPaletteIsDarkAndStaysReadable)
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x22, 0x25));
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    EXPECT_TRUE(AppTheme::followPlatform(dark));
    // Addresses are compared, so current() has to return the shared theme object itself, not an
    // equal copy.
    EXPECT_EQ(&AppTheme::current(), &AppTheme::dark());
    // The chosen theme is shared by the process. Ending on the light palette leaves the light look
    // in place for tests that run afterwards.
    EXPECT_FALSE(AppTheme::followPlatform(light));
    EXPECT_EQ(&AppTheme::current(), &AppTheme::light());

    // Text on cards and on filled buttons keeps its contrast in both looks.
    const auto contrast = [](const QColor &a, const QColor &b) { return std::abs(a.lightness() - b.lightness()); };
    for (const Theme *theme : {&AppTheme::light(), &AppTheme::dark()}) {
        // Lightness runs from 0 to 255 and the difference is absolute, so one limit serves dark on
        // light and light on dark. Text at 30 on a surface at 250 gives 220 and passes; text at
        // 120 gives 130 and fails.
        EXPECT_GT(contrast(theme->colors.onSurface, theme->colors.surface), 150);
        EXPECT_GT(contrast(theme->colors.onPrimary, theme->colors.primary), 90);
        EXPECT_GT(contrast(theme->colors.onSurfaceVariant, theme->colors.surface), 100);
    }
}

TEST(MainViewTest, closingDuringARunAsksThenStopsWaitsForTheCleanUpAndCloses)
{
    test::ViewRig rig;
    QWidget window;
    new TarvaneApp(*rig.controller, &window, QString());
    window.show();
    // The held second file keeps the run in its copying phase for as long as the test needs, with
    // a third file still waiting behind it.
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.MOV", "held", {.holdCopy = true}}, {"IMG_0003.JPG", "ijkl"}});
    rig.searchWithDestination();
    auto transfer = rig.controller->startTransfer();
    // One log row means the first file is through and the run has reached the held one, so the
    // close below meets a run that is really under way.
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->state().log().size() == 1; }));
    auto *guard = window.findChild<CloseGuard *>();
    ASSERT_NE(guard, nullptr);

    // Keep copying: the window stays and so does the run.
    EXPECT_FALSE(window.close());
    ASSERT_NE(guard->openQuestion(), nullptr);
    EXPECT_EQ(guard->openQuestion()->question(), u"A transfer is running. Stop it and quit?"_s);
    guard->openQuestion()->keepButton()->click();
    // The first question must be gone before the window is closed again, or the next
    // openQuestion() could still return the old one.
    ASSERT_TRUE(test::waitUntil([&] { return guard->openQuestion() == nullptr; }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::copying);

    // Stop and quit: the window waits for the run's end, which comes only after its clean-up.
    EXPECT_FALSE(window.close());
    guard->openQuestion()->stopButton()->click();
    // The wait keeps the event loop turning, so a window that closed too early would have had time
    // to vanish before the check.
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible()) << "the held copy still runs, so the window waits";
    rig.host.releaseHeldCopies();
    ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
    // The phase is cancelled rather than done, although the held copy was released and could
    // finish.
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::cancelled);
    EXPECT_FALSE(QFileInfo::exists(rig.destination() + u"/.tarvane_staging"_s)) << "staging removed before closing";
    QFile log(rig.controller->state().logPath().value_or(QString()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().endsWith('\n')) << "every log row complete";
    await(std::move(transfer));

    // With no run, closing goes through at once.
    window.show();
    EXPECT_TRUE(window.close());
}

TEST(MainViewTest, everyControlAScreenReaderMeetsHasANameAndTheSwitchesADescription)
{
    test::ViewRig rig;
    MainView main(*rig.controller);
    main.show();
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.MOV", "held", {.holdCopy = true}}});
    rig.searchWithDestination();
    // Collects the tab-reachable widgets that have no accessible name, as class and object name,
    // so a failure prints the culprits. isVisibleTo(screen) ignores whether the screen itself is
    // showing, which lets pages behind the current one be checked too. A widget without an
    // accessible interface, or with a name of only spaces, counts as unnamed.
    const auto unnamed = [](QWidget *screen) {
        QStringList missing;
        for (QWidget *widget : screen->findChildren<QWidget *>()) {
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(screen))
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
                missing << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        }
        return missing;
    };
    EXPECT_EQ(unnamed(main.homeView()), QStringList());
    // With a backup folder its controls show in place of the button that offers one.
    await(rig.controller->updateSettings(rig.controller->settings().copyWith({.backup = rig.temp.filePath(u"Backup"_s)})));
    EXPECT_EQ(unnamed(main.homeView()), QStringList());
    // Backup is off again before the run starts, so the transfer below has only the main
    // destination.
    await(rig.controller->turnOffBackup());
    // Unlike the name check, this loop does not filter on visibility, so hidden switches need a
    // description as well.
    for (auto *toggle : main.homeView()->findChildren<ToggleSwitch *>()) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toggle);
        EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty()) << toggle->objectName().toStdString();
    }

    auto transfer = rig.controller->startTransfer();
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->state().log().size() == 1; }));
    main.showLatest();
    EXPECT_EQ(unnamed(main.transferView()), QStringList());
    rig.host.releaseHeldCopies();
    await(std::move(transfer));
    EXPECT_EQ(unnamed(main.summaryView()), QStringList());
}

TEST(MainViewTest, aWindowLargerThanTheScreenIsFittedToItsAvailableArea)
{
    QWidget window;
    const QRect area = window.screen()->availableGeometry();
    // Qt will not resize a widget below its minimum size, so fitting has to lower the minimum too.
    // On a 1920 by 1080 area the minimum becomes 2020 by 1180 and the window 2120 by 1380.
    window.setMinimumSize(area.width() + 100, area.height() + 100);
    window.resize(area.width() + 200, area.height() + 300);
    // With this offset, even a window shrunk to exactly the available area would hang over the
    // right and bottom edges, so fitting must also move it.
    window.move(area.topLeft() + QPoint(50, 50));
    fitWindowToScreen(&window);
    EXPECT_TRUE(area.contains(window.frameGeometry())) << "nothing of the window is off-screen";
    EXPECT_LE(window.minimumHeight(), area.height());
}

} // namespace
} // namespace tarvane::app
