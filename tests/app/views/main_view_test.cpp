// The shell: one screen per phase, and the application's title and look.
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "app/views/summary_view.h"
#include "app/views/tarvane_app.h"
#include "app/views/transfer_view.h"
#include "tests/app/views/view_test_support.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;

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
    ASSERT_EQ(std::size(cases), TransferPhase::values().size());
    for (const auto &c : cases)
        EXPECT_EQ(main.screenFor(c.phase), c.screen) << c.phase;
    EXPECT_EQ(main.currentWidget(), main.homeView());
}

TEST(MainViewTest, appFillsTheContainerWithTheTitleLocaleAndLook)
{
    test::ViewRig rig;
    QWidget window;
    auto *app = new TarvaneApp(*rig.controller, &window, QString());
    EXPECT_EQ(app->parent(), &window);
    EXPECT_EQ(window.windowTitle(), u"Tarvane"_s);
    EXPECT_EQ(QLocale().name(), u"en_US"_s);
    EXPECT_EQ(window.palette().color(QPalette::Window), AppTheme::light().colors.window);
    EXPECT_EQ(app->mainView()->parentWidget(), &window);
    EXPECT_EQ(app->mainView()->currentWidget(), app->mainView()->homeView());
}

} // namespace
} // namespace tarvane::app
