// The home screen over the real controller: device status texts, the start button, the options and the
// confirmation dialog.
#include "app/views/confirm_dialog.h"
#include "app/views/elements/elided_label.h"
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/spinner.h"
#include "app/views/elements/switch_tile.h"
#include "app/views/elements/toggle_switch.h"
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "app/views/transfer_view.h"
#include "protocol/bridge_protocol.h"
#include "tests/app/views/view_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::FakeWpdHost;
using test::waitUntil;

class HomeViewTest : public ::testing::Test
{
protected:
    template<typename T>
    T *control(const char16_t *name) const
    {
        T *found = main.homeView()->findChild<T *>(QString::fromUtf16(name));
        EXPECT_NE(found, nullptr) << QString::fromUtf16(name).toStdString();
        return found;
    }
    QString statusText() const { return control<QLabel>(u"deviceStatus")->text(); }
    QLabel *mediaLine() const { return control<QLabel>(u"mediaLine"); }
    QPushButton *startButton() const { return control<QPushButton>(u"startButton"); }

    // Presses the start button and returns the dialog it opened.
    ConfirmDialog *openDialog() const
    {
        startButton()->click();
        ConfirmDialog *dialog = main.homeView()->openDialog();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog && dialog->isVisible() && dialog->isModal());
        return dialog;
    }

    test::ViewRig rig;
    MainView main{*rig.controller};
};

TEST_F(HomeViewTest, statusLineFollowsEachSearchOutcome)
{
    using Scan = protocol::WpdScanReport;
    const struct {
        const char *what;
        std::function<void(FakeWpdHost &)> phone;
        QString text;
        Glyph glyph;
        bool mediaShown;
    } cases[] = {
        {"no phone", [](FakeWpdHost &host) { host.setDevices({}); }, u"No iPhone/iPad found"_s, Glyph::infoOutline, false},
        {"locked", [](FakeWpdHost &host) { host.setScan(Scan{.status = protocol::kScanAccessDenied}); },
         u"Anna's iPhone: access denied - unlock it and tap \"Trust this computer\", then Refresh"_s, Glyph::infoOutline, false},
        {"no storage", [](FakeWpdHost &host) { host.setScan(Scan{.status = protocol::kScanNoStorage}); },
         u"Anna's iPhone: no storage visible - unlock it (and accept \"Trust this computer\"), then Refresh"_s,
         Glyph::infoOutline, false},
        {"empty", [](FakeWpdHost &host) { host.setScan(Scan{.status = protocol::kScanEmptyStorage}); },
         u"Anna's iPhone: storage is empty - unlock it, or it has no photos; then Refresh"_s, Glyph::infoOutline, false},
        {"bridge failure", [](FakeWpdHost &host) { host.answer(protocol::method::kListDevices, FakeWpdHost::Answer::error("io", "Bus reset")); },
         u"Device error: Bus reset"_s, Glyph::infoOutline, false},
        {"ready",
         [](FakeWpdHost &host) {
             host.setScan(Scan{.dcimFound = true, .photos = 3, .videos = 1, .sidecars = 2, .totalBytes = 5 * 1048576});
         },
         u"Anna's iPhone"_s, Glyph::checkCircle, true},
    };
    for (const auto &c : cases) {
        rig.host.setDevices({FakeWpdHost::iPhone("dev-1", "Anna's iPhone")});
        c.phone(rig.host);
        await(rig.controller->refreshDevices());
        EXPECT_EQ(statusText(), c.text) << c.what;
        EXPECT_EQ(control<GlyphLabel>(u"deviceStatusIcon")->glyph(), c.glyph) << c.what;
        EXPECT_EQ(!mediaLine()->isHidden(), c.mediaShown) << c.what;
    }
    EXPECT_EQ(mediaLine()->text(), u"4 items - 3 photos, 1 videos, 0 screenshots, 2 .AAE (5.0 MB)"_s);
    EXPECT_EQ(control<GlyphLabel>(u"deviceStatusIcon")->color(), AppTheme::light().colors.success);
}

TEST_F(HomeViewTest, whileSearchingTheSpinnerTurnsAndNeitherButtonCanBePressed)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();
    ASSERT_TRUE(startButton()->isEnabled());

    auto search = rig.controller->refreshDevices();
    EXPECT_EQ(statusText(), u"Searching for iPhone/iPad..."_s);
    EXPECT_FALSE(main.homeView()->findChild<Spinner *>()->isHidden());
    EXPECT_FALSE(control<QToolButton>(u"refreshButton")->isEnabled());
    EXPECT_EQ(control<QToolButton>(u"refreshButton")->toolTip(), u"Refresh"_s);
    EXPECT_FALSE(startButton()->isEnabled());
    await(std::move(search));

    EXPECT_TRUE(main.homeView()->findChild<Spinner *>()->isHidden());
    EXPECT_TRUE(control<QToolButton>(u"refreshButton")->isEnabled());
}

TEST_F(HomeViewTest, startButtonIsEnabledExactlyWhenATransferCanStart)
{
    using Scan = protocol::WpdScanReport;
    const struct {
        const char *what;
        Scan scan;
        std::optional<QString> destination;
        bool enabled;
    } cases[] = {
        {"ready with items and a destination", Scan{.photos = 1}, u"/tmp/p"_s, true},
        {"videos and screenshots count", Scan{.videos = 1, .screenshots = 1}, u"/tmp/p"_s, true},
        {"no destination", Scan{.photos = 3}, std::nullopt, false},
        {"empty destination", Scan{.photos = 3}, u""_s, false},
        {"only sidecars", Scan{.sidecars = 4}, u"/tmp/p"_s, false},
        {"locked phone", Scan{.status = protocol::kScanAccessDenied, .photos = 3}, u"/tmp/p"_s, false},
    };
    for (const auto &c : cases) {
        test::ViewRig fresh;
        MainView view(*fresh.controller);
        fresh.host.setDevices({FakeWpdHost::iPhone()});
        fresh.host.setScan(c.scan);
        if (c.destination)
            await(fresh.controller->updateSettings(AppSettings({.destination = c.destination})));
        await(fresh.controller->refreshDevices());
        EXPECT_EQ(view.homeView()->findChild<QPushButton *>(u"startButton"_s)->isEnabled(), c.enabled) << c.what;
    }
}

TEST_F(HomeViewTest, choosingAFolderShowsItAndEnablesStartWithoutANewSearch)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    await(rig.controller->refreshDevices());
    EXPECT_EQ(control<ElidedLabel>(u"destinationPath")->text(), u"(not set)"_s);
    EXPECT_FALSE(startButton()->isEnabled());
    const int searches = rig.host.callCount(protocol::method::kListDevices);

    rig.picker->answer = rig.destination();
    control<QPushButton>(u"chooseButton")->click();
    ASSERT_TRUE(waitUntil([&] { return startButton()->isEnabled(); }));
    EXPECT_EQ(control<ElidedLabel>(u"destinationPath")->text(), rig.destination());
    EXPECT_EQ(rig.host.callCount(protocol::method::kListDevices), searches);
}

TEST_F(HomeViewTest, optionsChangeTheStoredSettingsAndShowThemOnceSaved)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();
    auto *copyOnly = main.homeView()->findChildren<SwitchTile *>().at(0);
    auto *heic = main.homeView()->findChildren<SwitchTile *>().at(1);
    ASSERT_EQ(copyOnly->title(), u"Copy only (keep originals on device)"_s);
    ASSERT_EQ(heic->title(), u"Convert HEIC to JPG"_s);
    EXPECT_TRUE(copyOnly->toggle()->isChecked());
    EXPECT_EQ(copyOnly->subtitle(), u"Nothing is deleted from the device"_s);
    EXPECT_EQ(heic->subtitle(), u"Not implemented yet - HEIC files are kept as-is"_s);
    EXPECT_EQ(startButton()->text(), u"Start copy"_s);

    copyOnly->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return !rig.controller->settings().copyOnly(); }));
    EXPECT_FALSE(copyOnly->toggle()->isChecked());
    EXPECT_EQ(copyOnly->subtitle(), u"Originals are deleted after a verified copy"_s);
    EXPECT_EQ(startButton()->text(), u"Start move"_s);

    heic->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.controller->settings().convertHeicToJpg(); }));
    EXPECT_TRUE(heic->toggle()->isChecked());

    auto *layouts = control<QComboBox>(u"layoutBox");
    ASSERT_EQ(layouts->count(), 4);
    EXPECT_EQ(layouts->itemText(1), u"Year/Month"_s);
    EXPECT_EQ(layouts->currentText(), u"Year"_s);
    layouts->activated(2);
    ASSERT_TRUE(waitUntil([&] { return rig.controller->settings().layout() == FolderLayout::day; }));
    EXPECT_EQ(layouts->currentText(), u"Day"_s);
    // Only the one setting changed each time.
    EXPECT_EQ(rig.controller->settings().destination(), rig.destination());
    EXPECT_TRUE(rig.controller->settings().convertHeicToJpg());
}

TEST_F(HomeViewTest, dialogTextsFollowTheMode)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}});
    const struct {
        bool copyOnly;
        Glyph glyph;
        QString title;
        QString paragraph;
        QString confirm;
    } cases[] = {
        {true, Glyph::copyAll, u"Copy photos?"_s,
         u"Copy-only mode is on: originals stay on the device. Each copy is verified (size and SHA-256)."_s, u"Copy"_s},
        {false, Glyph::warningAmber, u"Move photos?"_s,
         u"Each original is deleted from the device only after its copy has been verified (size and SHA-256). "
         u"If the device does not allow deletion, files are copied only."_s,
         u"Move"_s},
    };
    for (const auto &c : cases) {
        rig.searchWithDestination(c.copyOnly);
        ConfirmDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->glyph(), c.glyph);
        EXPECT_EQ(dialog->title(), c.title);
        EXPECT_EQ(dialog->text(), u"2 items will be copied to\n"_s + rig.destination() + u"\n\n"_s + c.paragraph);
        EXPECT_EQ(dialog->cancelButton()->text(), u"Cancel"_s);
        EXPECT_EQ(dialog->confirmButton()->text(), c.confirm);
        dialog->cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() == nullptr; }));
    }
}

TEST_F(HomeViewTest, cancelOrDismissalLeavesTheHomeScreenAndOnlyConfirmStarts)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();

    openDialog()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() == nullptr; }));
    openDialog()->reject(); // Escape or closing the window
    ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() == nullptr; }));
    QTest::qWait(50);
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::idle);
    EXPECT_EQ(main.currentWidget(), main.homeView());
    EXPECT_EQ(rig.host.callCount(protocol::method::kEnumerateMedia), 0);

    openDialog()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.controller->state().phase() != TransferPhase::idle; }));
    EXPECT_EQ(main.currentWidget(), main.transferView());
    ASSERT_TRUE(rig.waitForEnd());
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::done);
}

} // namespace
} // namespace tarvane::app
