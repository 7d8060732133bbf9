// The home screen over the real controller: device status texts, the start button, the options and the
// confirmation dialog.
#include "app/services/destination_check.h"
#include "app/views/confirm_dialog.h"
#include "app/views/elements/elided_label.h"
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/picture_grid_view.h"
#include "app/views/elements/spinner.h"
#include "app/views/elements/switch_tile.h"
#include "app/views/elements/toggle_switch.h"
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "app/views/transfer_view.h"
#include "protocol/bridge_protocol.h"
#include "tests/app/views/view_test_support.h"
#include "support/folder_fixtures.h"
#include "support/fuse_drive.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using tarvane::test::FuseDrive;
using test::await;
using test::FakeWpdHost;
using test::waitUntil;

// Drives the home screen inside the main window with a real controller and a scripted phone host,
// and reads what the user would see. A test usually sets up the phone, runs a search or presses a
// control, and then waits until the screen or the controller shows the result, since saving,
// searching and looking at folders finish later. Controls are found by their object names, so
// those names are part of what the tests rely on. The fixture's rig and window are shared by the
// helpers, while tests that need untouched settings for each case build a rig and window of their
// own. Most tests never show the window; those that check visibility, focus or layout have to show
// it first.
class HomeViewTest : public ::testing::Test
{
protected:
    // Looks below the home view only, by type and object name. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value; a missing name is recorded with
    // the name that was asked for.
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
    // The folders and options live in a panel the summary row opens.
    void openSettings() const
    {
        // Pressed only when the panel is closed, so a call with the panel already open changes
        // nothing. A widget counts as visible only when its window is shown, so the main window
        // has to be shown before this is called.
        if (!control<QWidget>(u"settingsPanel")->isVisible())
            control<QPushButton>(u"destinationSummary")->click();
        ASSERT_TRUE(control<QWidget>(u"settingsPanel")->isVisible());
    }

    // Presses the start button and returns the dialog it opened.
    ConfirmDialog *openDialog() const
    {
        startButton()->click();
        // The folder is looked at once more first, off the UI thread when the screen follows it.
        EXPECT_TRUE(waitUntil([&] { return main.homeView()->openDialog() != nullptr; }));
        // The view reports no dialog once it has closed. Tests that open several in a row wait for
        // that first, otherwise the old dialog could be returned here as the new one.
        ConfirmDialog *dialog = main.homeView()->openDialog();
        EXPECT_TRUE(dialog && dialog->isVisible() && dialog->isModal());
        return dialog;
    }

    // A locked phone is looked at again soon, so that its test waits on no clock of the program's.
    static constexpr std::chrono::milliseconds kLockedLook{20};
    // Declared before the window, which is built from its controller. Members are destroyed in
    // reverse order, so the window also goes before the controller it refers to.
    test::ViewRig rig{{.devices = {.lockedLook = kLockedLook}}};
    MainView main{*rig.controller};
};

namespace {
// Expected in two situations: when copying, and when moving with the option switched on. A move
// with the option off has a sentence of its own.
const QString kVerifyAllNote = u"Reads every file from the iPhone and checks it against the copy, even when the folder "
                               u"already has one with the same name, size and date."_s;
} // namespace

TEST_F(HomeViewTest, statusLineFollowsEachSearchOutcome)
{
    using Scan = protocol::WpdScanReport;
    // Three different scan results, locked, without storage and with empty storage, lead to the
    // same request to unlock the phone. The ready case has to stay last, because the checks after
    // the loop read the screen it leaves behind.
    const struct {
        const char *what;
        std::function<void(FakeWpdHost &)> phone;
        QString text;
        Glyph glyph;
        bool mediaShown;
    } cases[] = {
        {"no phone", [](FakeWpdHost &host) { host.setDevices({}); }, u"No iPhone/iPad found"_s, Glyph::infoOutline, false},
        {"locked", [](FakeWpdHost &host) { host.setScan(Scan{.status = protocol::kScanAccessDenied}); },
         u"Unlock your iPhone and tap Trust on it."_s, Glyph::infoOutline, false},
        {"no storage", [](FakeWpdHost &host) { host.setScan(Scan{.status = protocol::kScanNoStorage}); },
         u"Unlock your iPhone and tap Trust on it."_s, Glyph::infoOutline, false},
        {"empty", [](FakeWpdHost &host) { host.setScan(Scan{.status = protocol::kScanEmptyStorage}); },
         u"Unlock your iPhone and tap Trust on it."_s, Glyph::infoOutline, false},
        {"bridge failure", [](FakeWpdHost &host) { host.answer(protocol::method::kListDevices, FakeWpdHost::Answer::error("io", "Bus reset")); },
         u"Device error: Bus reset"_s, Glyph::infoOutline, false},
        {"ready",
         [](FakeWpdHost &host) {
             host.setScan(Scan{.dcimFound = true, .photos = 3, .videos = 1, .sidecars = 2, .others = 2, .totalBytes = 5 * 1048576});
         },
         u"Anna's iPhone"_s, Glyph::checkCircle, true},
    };
    for (const auto &c : cases) {
        // The phone is attached again for each case, because the first one takes it away. The
        // case's own function runs afterwards and changes only what it is about.
        rig.host.setDevices({FakeWpdHost::iPhone("dev-1", "Anna's iPhone")});
        c.phone(rig.host);
        await(rig.controller->refreshDevices());
        EXPECT_EQ(statusText(), c.text) << c.what;
        EXPECT_EQ(control<GlyphLabel>(u"deviceStatusIcon")->glyph(), c.glyph) << c.what;
        // The window is not shown in this test, so isVisible would be false for each widget.
        // isHidden tells whether the widget itself was hidden, which is what the screen decides.
        EXPECT_EQ(!mediaLine()->isHidden(), c.mediaShown) << c.what;
    }
    // The total is 3 + 1 + 2 = 6. The two other files are named at the end and not added to it.
    EXPECT_EQ(mediaLine()->text(), u"6 files - 3 photos, 1 videos, 0 screenshots, 2 edit files (.AAE) - 5.2 MB - 2 other files stay on the phone"_s);
    EXPECT_EQ(control<GlyphLabel>(u"deviceStatusIcon")->color(), AppTheme::light().colors.success);
}

TEST_F(HomeViewTest, whileSearchingTheSpinnerTurnsAndNeitherButtonCanBePressed)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();
    // Start has to be enabled before the search begins; only then does its being disabled below
    // say anything about searching.
    ASSERT_TRUE(startButton()->isEnabled());

    // The search is kept and not awaited yet, so the checks that follow see the screen while it is
    // still running. The status has already changed when the call returns.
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

TEST_F(HomeViewTest, aPhoneAnotherProgramHoldsNamesItAndOnlyTheFileManagerIsOfferedARelease)
{
    // The kind of holder decides both the sentence and whether a release is offered. A process is
    // named together with its number so that the user can find and close it; an unknown holder
    // gets a general sentence.
    const struct {
        const char *what;
        protocol::WpdHolder holder;
        QString text;
        bool releaseOffered;
    } cases[] = {
        {"file manager", {"fileManager", "", 0, "gphoto2://[usb:001,005]/"}, u"Your file manager has the iPhone open."_s, true},
        {"process", {"process", "gphoto2", 4242, ""}, u"The iPhone is in use by gphoto2 (process 4242). Close it and try again."_s, false},
        {"unknown", {"unknown", "", 0, ""}, u"Another program is using the iPhone. Close it and try again."_s, false},
    };
    rig.host.setDevices({FakeWpdHost::iPhone("dev-1", "Anna's iPhone")});
    for (const auto &c : cases) {
        // The code is cast because 0x800700AA is too large for a positive 32-bit signed number.
        // The error text is sent along as well, yet the status line is expected to speak of the
        // holder and not to quote it.
        rig.host.setScan({.status = protocol::kScanBusy, .hresult = static_cast<std::int32_t>(0x800700AA),
                          .error = "Open device failed (HRESULT 0x800700AA)", .holder = c.holder});
        await(rig.controller->refreshDevices());
        EXPECT_EQ(statusText(), c.text) << c.what;
        EXPECT_EQ(!control<QPushButton>(u"releaseButton")->isHidden(), c.releaseOffered) << c.what;
        // No release has been tried in this test, so there is no failure to report, whoever holds
        // the phone.
        EXPECT_TRUE(control<QLabel>(u"releaseNote")->isHidden()) << c.what;
    }
    rig.host.setDevices({});
    await(rig.controller->refreshDevices());
    EXPECT_TRUE(control<QPushButton>(u"releaseButton")->isHidden()) << "no phone, nothing to release";
}

TEST_F(HomeViewTest, releaseItWaitsWithTheSpinnerThenShowsThePhoneOrWhyItCouldNot)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    // Set after the phone is served, so that this busy result replaces the good scan and the phone
    // is found but held.
    rig.host.setScan({.status = protocol::kScanBusy, .holder = {{"fileManager", "", 0, "gphoto2://[usb:001,005]/"}}});
    await(rig.controller->refreshDevices());
    auto *release = control<QPushButton>(u"releaseButton");
    auto *spinner = main.homeView()->findChild<Spinner *>();
    ASSERT_FALSE(release->isHidden());
    ASSERT_TRUE(spinner->isHidden());

    // The file manager cannot let go (a file in it is open): the phone stays held and the card says why.
    rig.host.answer(protocol::method::kReleaseDevice,
                    FakeWpdHost::Answer::with(protocol::releaseOutcomeMap({protocol::kScanError, std::nullopt, "Device or resource busy"})));
    release->click();
    // Both conditions are needed. The status was busy before the click too, so on its own it could
    // not show that the attempt is over.
    ASSERT_TRUE(waitUntil([&] { return !rig.controller->releasing() && rig.controller->deviceStatus() == DeviceStatus::busy; }));
    EXPECT_EQ(control<QLabel>(u"releaseNote")->text(), u"Could not release it: Device or resource busy"_s);
    EXPECT_FALSE(control<QLabel>(u"releaseNote")->isHidden());

    // It lets go: while the host works the button and Refresh wait and the spinner turns; then the phone is ready.
    std::unique_ptr<engine::MethodResult> pending;
    // The host's answer is kept and not given, which holds the release open for as long as the
    // checks need. The variable lives outside the handler because the handler returns before the
    // test answers.
    rig.host.handle(protocol::method::kReleaseDevice,
                    [&](const engine::MethodCall &, std::unique_ptr<engine::MethodResult> result) { pending = std::move(result); });
    release->click();
    ASSERT_TRUE(waitUntil([&] { return pending != nullptr; }));
    EXPECT_FALSE(release->isEnabled());
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_FALSE(control<QToolButton>(u"refreshButton")->isEnabled());
    EXPECT_TRUE(control<QLabel>(u"releaseNote")->isHidden()) << "the last failure is not shown while trying again";
    // The phone is made ready before the release is answered. The search that follows the answer
    // has to find it free already, or the screen would go back to saying that it is held.
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    pending->success(protocol::releaseOutcomeMap({}));
    ASSERT_TRUE(waitUntil([&] { return rig.controller->deviceStatus() == DeviceStatus::ready; }));
    EXPECT_EQ(statusText(), u"Anna's iPhone"_s);
    EXPECT_TRUE(release->isHidden());
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_TRUE(control<QToolButton>(u"refreshButton")->isEnabled());
}

TEST_F(HomeViewTest, startButtonIsEnabledExactlyWhenATransferCanStart)
{
    using Scan = protocol::WpdScanReport;
    // Photos, videos and screenshots make a transfer worthwhile, while sidecars alone do not. An
    // empty destination counts as none. The locked phone still reports three photos, so that case
    // shows that the status outweighs the counts.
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
        // Each case gets a controller of its own. With the fixture's controller, a destination
        // stored by one case would still be set in the next, and the case without one would not
        // test that.
        test::ViewRig fresh;
        MainView view(*fresh.controller);
        fresh.host.setDevices({FakeWpdHost::iPhone()});
        fresh.host.setScan(c.scan);
        // Without a destination nothing is stored and the first-run settings stay. The case with
        // an empty text does store it, so the two cases reach the button by different ways.
        if (c.destination)
            await(fresh.controller->updateSettings(AppSettings({.destination = c.destination})));
        await(fresh.controller->refreshDevices());
        // Looked up in this case's own window, since the fixture's helpers search the fixture's
        // window.
        EXPECT_EQ(view.homeView()->findChild<QPushButton *>(u"startButton"_s)->isEnabled(), c.enabled) << c.what;
    }
}

// With no phone, the screen says what to do instead of the grid: one step as a sentence, several as a numbered list.
TEST_F(HomeViewTest, theEmptyScreenSaysTheStepsThatAreLeft)
{
    const QString connect = u"Connect your iPhone or iPad with its cable, unlock it and tap Trust."_s;
    const struct {
        const char *what;
        std::optional<QString> destination;
        QString steps;
    } cases[] = {
        {"a folder is chosen", u"/tmp/p"_s, u"To copy your photos: "_s + connect},
        {"no folder either", std::nullopt, u"To copy your photos:\n1. "_s + connect + u"\n2. Choose a folder for your photos."_s},
    };
    for (const auto &c : cases) {
        test::ViewRig fresh;
        MainView view(*fresh.controller);
        // Shown because the steps are checked with isVisible below, which also needs a visible
        // window.
        view.show();
        fresh.host.setDevices({});
        if (c.destination)
            await(fresh.controller->updateSettings(AppSettings({.destination = c.destination})));
        await(fresh.controller->refreshDevices());
        auto *steps = view.homeView()->findChild<QLabel *>(u"emptySteps"_s);
        ASSERT_NE(steps, nullptr);
        EXPECT_TRUE(steps->isVisible()) << c.what;
        // A single remaining step continues the sentence after the colon. With two steps each gets
        // a line and a number.
        EXPECT_EQ(steps->text(), c.steps) << c.what;
    }
}

TEST_F(HomeViewTest, choosingAFolderShowsItAndEnablesStartWithoutANewSearch)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    await(rig.controller->refreshDevices());
    EXPECT_EQ(control<ElidedLabel>(u"destinationPath")->text(), u"(not set)"_s);
    EXPECT_FALSE(startButton()->isEnabled());
    // Counted after the first search, so that any further one caused by choosing the folder would
    // show in the comparison at the end.
    const int searches = rig.host.callCount(protocol::method::kListDevices);

    // The scripted picker returns this folder in place of a dialog. The path is expected on the
    // screen exactly as it was picked.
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
    // The tiles are taken by their order on the screen. The titles are asserted right after, so a
    // changed order fails there and not by switching the wrong option.
    auto *copyOnly = main.homeView()->findChildren<SwitchTile *>().at(0);
    auto *heic = main.homeView()->findChildren<SwitchTile *>().at(1);
    auto *verifyAll = main.homeView()->findChildren<SwitchTile *>().at(2);
    ASSERT_EQ(copyOnly->title(), u"Copy only (keep originals on device)"_s);
    ASSERT_EQ(heic->title(), u"Convert HEIC to JPG"_s);
    ASSERT_EQ(verifyAll->title(), u"Verify every file"_s);
    EXPECT_FALSE(verifyAll->toggle()->isChecked());
    EXPECT_EQ(verifyAll->subtitle(), kVerifyAllNote);
    EXPECT_TRUE(copyOnly->toggle()->isChecked());
    EXPECT_EQ(copyOnly->subtitle(), u"Nothing is deleted from the device"_s);
    EXPECT_EQ(heic->subtitle(), u"HEIC files are kept; a JPG copy is added beside each"_s);
    EXPECT_EQ(startButton()->text(), u"Start copy"_s);

    copyOnly->toggle()->click();
    // Waits for the setting itself and not for the switch. The switch and the texts read
    // afterwards then have to agree with what has been stored.
    ASSERT_TRUE(waitUntil([&] { return !rig.controller->settings().copyOnly(); }));
    EXPECT_FALSE(copyOnly->toggle()->isChecked());
    EXPECT_EQ(copyOnly->subtitle(), u"Originals are deleted after a verified copy"_s);
    EXPECT_EQ(startButton()->text(), u"Start move"_s);
    // Moving changes the note of another option as well: with this option off, a move reads the
    // files anyway before deleting. Once the option is switched on further down, its usual note is
    // back.
    EXPECT_EQ(verifyAll->subtitle(), u"A move reads every file before deleting its original"_s);

    heic->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.controller->settings().convertHeicToJpg(); }));
    EXPECT_TRUE(heic->toggle()->isChecked());

    verifyAll->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.controller->settings().verifyAll(); }));
    EXPECT_TRUE(verifyAll->toggle()->isChecked());
    EXPECT_EQ(verifyAll->subtitle(), kVerifyAllNote);

    auto *layouts = control<QComboBox>(u"layoutBox");
    ASSERT_EQ(layouts->count(), 4);
    EXPECT_EQ(layouts->itemText(1), u"Year/Month"_s);
    EXPECT_EQ(layouts->currentText(), u"Year"_s);
    // Sends the signal of a user's pick without changing the box's own selection. That the box
    // shows "Day" afterwards therefore shows that it followed the stored setting.
    layouts->activated(2);
    ASSERT_TRUE(waitUntil([&] { return rig.controller->settings().layout() == FolderLayout::day; }));
    EXPECT_EQ(layouts->currentText(), u"Day"_s);
    // Only the one setting changed each time.
    EXPECT_EQ(rig.controller->settings().destination(), rig.destination());
    // The options changed earlier have to survive the later changes, which would fail if a change
    // were stored from an outdated copy of the settings.
    EXPECT_TRUE(rig.controller->settings().convertHeicToJpg());
    EXPECT_TRUE(rig.controller->settings().verifyAll());
}

// Settings that will not be kept are said once, beside the options, and the screen works on with what is in force:
// a store that could not be read leaves the first-run settings (and is never written), one that cannot take a save
// keeps the change for this session. A save that works again clears the note.
TEST_F(HomeViewTest, settingsThatWillNotBeKeptAreSaidBesideTheOptionsAndTheScreenWorksOn)
{
    // A folder made at this path is how the test breaks the settings store: a folder can neither
    // be read nor be written as a settings file.
    const QString store = rig.temp.filePath(u"settings.ini"_s);
    auto *note = control<QLabel>(u"settingsNote");
    auto *copyOnly = control<ToggleSwitch>(u"copyOnlySwitch");
    // Asks whether the note would be visible if the home view were shown, which works here
    // although the window stays closed.
    EXPECT_FALSE(note->isVisibleTo(main.homeView()));

    struct Case {
        const char *what;
        // Decides which step fails. With the folder there first, loading already fails; made after
        // loading, it leaves a good start and only the save fails.
        bool folderBeforeLoad; // else after it, before the change
        QString note;
    };
    const Case cases[] = {
        {"cannot be read", true,
         u"Could not read the settings in %1: it is a folder, not a file. The first-run settings are in use, and what you "
         "change here will not be kept."_s.arg(store)},
        {"cannot be saved", false,
         u"Could not save the settings in %1: it is a folder, not a file. What you change here applies until Tarvane "
         "closes, and will not be kept."_s.arg(store)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away a settings file that may be left from before, since a folder cannot be
        // created where a file exists. It does not matter if there is none.
        QFile::remove(store);
        if (c.folderBeforeLoad) {
            ASSERT_TRUE(QDir().mkpath(store));
        }
        // Loads the settings again from whatever is at the path now, so each case starts from its
        // own load.
        await(rig.controller->init());
        if (!c.folderBeforeLoad) {
            EXPECT_FALSE(note->isVisibleTo(main.homeView())) << "nothing to say before a save fails";
            ASSERT_TRUE(QDir().mkpath(store));
        } else {
            EXPECT_TRUE(note->isVisibleTo(main.homeView()));
        }
        // Remembered and not assumed, because the value in force depends on what the case has just
        // loaded. The click then only has to turn it round.
        const bool wasCopyOnly = rig.controller->settings().copyOnly();
        copyOnly->click();
        ASSERT_TRUE(waitUntil([&] { return rig.controller->settings().copyOnly() != wasCopyOnly; }));
        EXPECT_EQ(copyOnly->isChecked(), !wasCopyOnly) << "the change is in force";
        EXPECT_TRUE(note->isVisibleTo(main.homeView()));
        EXPECT_EQ(note->text(), c.note);
        EXPECT_TRUE(QFileInfo(store).isDir()) << "nothing written in its place";
        // The folder has to go before the next case, and after the last one it has to be gone so
        // that the change following the loop can be saved.
        ASSERT_TRUE(QDir(store).removeRecursively());
    }

    // The store can be written again: the next change is kept, and the note goes.
    copyOnly->click();
    // The path turning into an ordinary file is the proof that the save reached the store, and not
    // only the settings in memory.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(store).isFile(); }));
    EXPECT_FALSE(note->isVisibleTo(main.homeView()));
}

TEST_F(HomeViewTest, dialogTextsFollowTheMode)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}});
    const struct {
        bool copyOnly;
        Glyph glyph;
        QString title;
        QString head;
        QString paragraph;
        QString confirm;
        bool returnConfirms; // else Return cancels: a stray key never deletes
    } cases[] = {
        {true, Glyph::copyAll, u"Copy photos?"_s, u"2 files will be copied to\n"_s,
         u"Copy-only mode is on: originals stay on the device. Each copy is verified (size and SHA-256)."_s, u"Copy"_s, true},
        {false, Glyph::warningAmber, u"Move photos?"_s, u"2 files will be moved to\n"_s,
         u"Each original is deleted from the device only after its copy has been verified (size and SHA-256). "
         u"If the device does not allow deletion, files are copied only. Deleted photos cannot be brought back to the phone."_s,
         u"Move"_s, false},
    };
    for (const auto &c : cases) {
        // The mode is set through the settings before the dialog opens, because the dialog takes
        // its wording from the settings in force at that time.
        rig.searchWithDestination(c.copyOnly);
        ConfirmDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->glyph(), c.glyph);
        EXPECT_EQ(dialog->title(), c.title);
        EXPECT_EQ(dialog->text(), c.head + rig.destination() + u"\n\n"_s + c.paragraph);
        EXPECT_EQ(dialog->cancelButton()->text(), u"Cancel"_s);
        EXPECT_EQ(dialog->confirmButton()->text(), c.confirm);
        // The button that Return presses differs by mode. It is Copy when nothing can be lost and
        // Cancel when originals would be deleted.
        QPushButton *safe = c.returnConfirms ? dialog->confirmButton() : dialog->cancelButton();
        EXPECT_TRUE(safe->isDefault());
        // Focus depends on the window being active, which the test does not force. No focus at all
        // is accepted, but focus on another widget is not.
        EXPECT_TRUE(safe->hasFocus() || QApplication::focusWidget() == nullptr);
        dialog->cancelButton()->click();
        // The next round must not start while this dialog is open, or it would read the texts of
        // the old mode.
        ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() == nullptr; }));
    }
}

// A backup folder on the destination's drive gets one line in the question; one on another drive, or none, none.
TEST_F(HomeViewTest, theQuestionSaysWhenTheBackupIsOnTheDestinationsDrive)
{
    QTemporaryDir root;
    // The drive's image and its mount point both lie in the temporary folder. The folder is
    // declared first and so is removed last, after the drive object is gone.
    FuseDrive drive(FuseDrive::Format::exfat, root.filePath(u"drive.img"_s), root.filePath(u"mnt"_s));
    const bool otherDrive = drive.available() && drive.mounted();
    // "Later/Backup" does not exist, so the answer has to be found for a folder that is still to
    // be made. The case on the mounted drive is the one that needs a second file system.
    const struct {
        const char *what;
        QString backup; // relative to the root; empty for none
        bool said;
        bool needsOtherDrive;
    } cases[] = {
        {"beside the destination", u"Backup"_s, true, false},
        {"not made yet, beside it", u"Later/Backup"_s, true, false},
        {"no backup folder", QString(), false, false},
        {"on another drive", u"mnt/Backup"_s, false, true},
    };
    for (const auto &c : cases) {
        // Only this case is left out when no drive could be mounted; the others still run and are
        // checked.
        if (c.needsOtherDrive && !otherDrive)
            continue;
        const std::optional<QString> backup = c.backup.isEmpty() ? std::nullopt : std::optional(root.filePath(c.backup));
        const AppSettings settings({.destination = root.filePath(u"Pictures"_s), .copyOnly = false, .backup = backup});
        ConfirmDialog dialog(settings, {.files = 2});
        dialog.show();
        QLabel *line = dialog.sameDriveLine();
        if (c.said) {
            // Waited for because the drives are looked at in the background after the dialog is
            // shown.
            ASSERT_TRUE(waitUntil([&] { return !line->isHidden(); })) << c.what;
            EXPECT_EQ(line->text(), u"On the same drive as the destination: a failing drive would take both copies."_s);
            // The dialog grew for it: the buttons stay below the line.
            EXPECT_GT(dialog.confirmButton()->geometry().top(), line->geometry().bottom()) << c.what;
        } else {
            // Given the time a look takes, the line is still not there.
            QThreadPool::globalInstance()->waitForDone();
            // The thread pool has finished, but its result still has to pass through the event
            // loop. The second round handles whatever the first one posted, so a line that was
            // going to appear would be there by now.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(line->isHidden()) << c.what;
        }
    }
    // Reported after the loop, so the result says that one case did not run without giving up the
    // others.
    if (!otherDrive)
        GTEST_SKIP() << "the case on another drive needs a FUSE drive: " << drive.why().toStdString();
}

// With a backup folder the question names both folders, and what "already there" and a verified copy mean there.
TEST_F(HomeViewTest, withABackupFolderTheQuestionNamesBothFolders)
{
    const QString copyOnly = u"Copy-only mode is on: originals stay on the device. Each copy is verified (size and SHA-256)."_s;
    const QString move = u"Each original is deleted from the device only after its copies in both folders have been verified "
                         u"(size and SHA-256). If the device does not allow deletion, files are copied only. "
                         u"Deleted photos cannot be brought back to the phone."_s;
    // In the first case 33 new and 2 present files make up the 35. The case with only a total says
    // "files" and not "new files", because nothing is known about the folders. For a move the
    // files already present matter more: they will be deleted too, after a check against both
    // copies. The last case covers the singular.
    const struct {
        bool copyOnly;
        ConfirmCounts counts;
        QString text;
    } cases[] = {
        {true, {.files = 35, .newFiles = 33, .alreadyThere = 2},
         u"33 new files will be copied to\n/home/anna/Pictures\nand /media/anna/Backup\n\n"
         u"2 files already in both folders are left as they are.\n\n"_s + copyOnly},
        {false, {.files = 5}, u"5 files will be moved to\n/home/anna/Pictures\nand /media/anna/Backup\n\n"_s + move},
        {false, {.files = 3, .newFiles = 0, .alreadyThere = 3},
         u"No new files to copy to\n/home/anna/Pictures\nand /media/anna/Backup\n\n3 files already in both folders will "
         u"be deleted from the device once each is checked against both copies.\n\n"_s + move},
        {false, {.files = 4, .newFiles = 3, .alreadyThere = 1},
         u"3 new files will be moved to\n/home/anna/Pictures\nand /media/anna/Backup\n\n1 file already in both folders will "
         u"be deleted from the device once it is checked against both copies.\n\n"_s + move},
    };
    for (const auto &c : cases) {
        const AppSettings settings({.destination = u"/home/anna/Pictures"_s, .copyOnly = c.copyOnly, .backup = u"/media/anna/Backup"_s});
        const ConfirmDialog dialog(settings, c.counts);
        EXPECT_EQ(dialog.text(), c.text);
        // The accessible name is what a screen reader speaks, so it has to hold the whole
        // question, including both folders and the warning about deleting.
        EXPECT_EQ(dialog.messageLabel()->accessibleName(), c.text);
    }
}

TEST_F(HomeViewTest, dialogGrowsToItsTextWhateverTheDestinationAndWindowSize)
{
    // Every line of the message is shown whole: none runs past the label's width (a long path must
    // wrap) and the label is as tall as its wrapped lines need, in either mode, in a small window too.
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    QString deep = rig.temp.path() + u"/Pictures/Family/2024-07-14_Sommerferien_an_der_Nordsee_mit_Oma_und_Opa"_s;
    // Grown past 300 characters and then cut to exactly 300, so that the length of the temporary
    // folder's own path does not change how long the text is.
    while (deep.size() < 300)
        deep += u"/Unterordner mit einem langen Namen"_s;
    deep.truncate(300);
    // The long path is tried in both modes because the text for moving is longer. The last case
    // adds a smaller window, which must not make the dialog cut its text.
    const struct {
        QString destination;
        bool copyOnly;
        QSize window;
    } cases[] = {
        {u"/home/anna/Pictures"_s, true, {640, 640}},
        {u"/home/anna/Pictures"_s, false, {640, 640}},
        {deep, true, {640, 640}},
        {deep, false, {640, 640}},
        {deep, false, {520, 480}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination.size());
        SCOPED_TRACE(c.copyOnly ? "copy" : "move");
        main.resize(c.window);
        main.show();
        // Only the folder and the mode are replaced; the other settings stay as they are. The
        // search after it brings the screen up to date before the dialog is opened.
        await(rig.controller->updateSettings(
            rig.controller->settings().copyWith({.destination = c.destination, .copyOnly = c.copyOnly})));
        await(rig.controller->refreshDevices());
        ConfirmDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // Lets pending layout events run first, so that the sizes measured below are the final
        // ones.
        QCoreApplication::processEvents();
        const QLabel *label = dialog->messageLabel();
        // Lays the text out again at the label's width with practically unlimited height. A piece
        // that cannot be wrapped makes the result wider than the label, which is what the next
        // check would catch.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000),
                                                               Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.width(), label->width());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        // The visible part of the scroll area is as tall as the text needs, so the message can be
        // read without scrolling.
        EXPECT_GE(dialog->messageArea()->viewport()->height(), label->heightForWidth(label->width()));
        // Growing with the text has a limit: the dialog still has to fit on the screen, or its
        // buttons could end up out of reach.
        EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->geometry()));
        EXPECT_TRUE(dialog->confirmButton()->isVisible());
        dialog->cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() == nullptr; }));
    }
}

TEST_F(HomeViewTest, keyboardReachesEveryControlInScreenOrderAndReturnOrSpacePressesIt)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();
    // The host follows hot-plug events, so the screen does not poll: the searches counted below are the keyboard's alone.
    ASSERT_TRUE(waitUntil([&] { return rig.host.hasDeviceEventListener(); }));
    rig.host.announceMonitor(protocol::device_event::kSourceUdev);
    ASSERT_TRUE(waitUntil([&] { return !main.homeView()->devicePoll().isActive(); }));
    main.show();
    // Comes after the window is shown, since the helper tells by visibility whether the panel is
    // open. The folder and option controls are part of the expected order only while it is.
    openSettings();

    // Tab order: the controls that take Tab, in the order the focus chain visits them.
    QStringList order;
    QWidget *widget = control<QToolButton>(u"refreshButton");
    // The focus chain is a ring, so the walk ends when it is back at the button where it began. A
    // do loop is needed because the start and the end are the same widget.
    do {
        // The chain also holds labels, containers, hidden widgets and those of other screens. Only
        // what the Tab key would really stop at on this screen is kept.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&main) && widget->isEnabled()
            && main.homeView()->isAncestorOf(widget))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != control<QToolButton>(u"refreshButton"));
    EXPECT_EQ(order, (QStringList{u"refreshButton"_s, u"destinationSummary"_s, u"backupSummary"_s, u"optionsSummary"_s, u"chooseButton"_s, u"addBackupButton"_s, u"layoutBox"_s,
                                  u"copyOnlySwitch"_s, u"heicSwitch"_s, u"verifyAllSwitch"_s, u"startButton"_s}));

    const struct {
        Qt::Key key;
        const char16_t *button;
    } cases[] = {{Qt::Key_Return, u"startButton"}, {Qt::Key_Space, u"startButton"}, {Qt::Key_Enter, u"startButton"}};
    for (const auto &c : cases) {
        QTest::keyClick(control<QPushButton>(c.button), c.key);
        // Read without waiting, because this test does not have the destination surveyed, and the
        // dialog is opened within the key press.
        ConfirmDialog *dialog = main.homeView()->openDialog();
        ASSERT_NE(dialog, nullptr) << c.key;
        QTest::keyClick(dialog, Qt::Key_Escape); // Escape closes the dialog, starting nothing
        ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() == nullptr; }));
        EXPECT_EQ(rig.controller->state().phase(), TransferPhase::idle);
    }

    // Return on the refresh button searches again; Space on a switch toggles it.
    const int searches = rig.host.callCount(protocol::method::kListDevices);
    QTest::keyClick(control<QToolButton>(u"refreshButton"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return rig.controller->deviceStatus() == DeviceStatus::ready; }));
    EXPECT_EQ(rig.host.callCount(protocol::method::kListDevices), searches + 1);
    QTest::keyClick(control<ToggleSwitch>(u"copyOnlySwitch"), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !rig.controller->settings().copyOnly(); }));
}

TEST_F(HomeViewTest, aDestinationNotYetCreatedIsNamedAsSuch)
{
    // Whether the folder is there is known from the survey's look at it, off the UI thread.
    rig.controller->setSurveysDestination(true);
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();
    // The note is meant for a missing folder, so the test first makes sure that nothing has
    // created it yet.
    ASSERT_FALSE(QFileInfo::exists(rig.destination()));
    EXPECT_TRUE(waitUntil([&] { return !control<QLabel>(u"destinationNote")->isHidden(); }));
    EXPECT_EQ(control<QLabel>(u"destinationNote")->text(), u"This folder does not exist yet; it will be created."_s);
    ASSERT_TRUE(QDir().mkpath(rig.destination()));
    // Creating the folder does not tell the screen anything. The new search makes it look again,
    // and the note goes once that look is done.
    await(rig.controller->refreshDevices());
    EXPECT_TRUE(waitUntil([&] { return control<QLabel>(u"destinationNote")->isHidden(); }));
}

TEST_F(HomeViewTest, theCardsTellTheFilesNewToTheDestinationAndItsFreeSpace)
{
    rig.controller->setSurveysDestination(true);
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}});
    EXPECT_TRUE(control<QLabel>(u"destinationFree")->isHidden()) << "no destination yet";
    rig.searchWithDestination();
    // Waits until the number of new files is known. Until then the line can be there without it,
    // and reading it earlier would depend on timing.
    ASSERT_TRUE(waitUntil([&] { return mediaLine()->text().contains(u" new - "_s); }));
    EXPECT_TRUE(mediaLine()->text().startsWith(u"2 files - 2 new - "_s)) << mediaLine()->text().toStdString();
    EXPECT_FALSE(control<QLabel>(u"destinationFree")->isHidden());
    // How much is free differs between machines, so only the ending is compared, which is shared
    // by KB, MB and GB.
    EXPECT_TRUE(control<QLabel>(u"destinationFree")->text().endsWith(u"B free"_s));
    ConfirmDialog *dialog = openDialog();
    // The two files hold four bytes each. Their eight bytes are said as 1 KB, since files with
    // content are not shown as 0 KB.
    ASSERT_NE(dialog, nullptr);
    // The groups were listed: the question speaks of the chosen ones.
    EXPECT_TRUE(dialog->text().startsWith(u"Copy 2 new photos and videos (2 files, 1 KB) to\n"_s)) << dialog->text().toStdString();
    dialog->cancelButton()->click();
}

// A folder another transfer holds: known before Start, which is off with the reason beside it; free again, Start
// comes back by itself.
TEST_F(HomeViewTest, startIsOffWithTheReasonBesideItWhileTheFolderCannotTakeARun)
{
    rig.controller->setSurveysDestination(true);
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    ASSERT_TRUE(QDir().mkpath(rig.destination()));
    // Held in an optional so that the folder can be let go in the middle of the test. It has to be
    // taken before the search, so that the first look at the folder already finds it in use.
    std::optional<tarvane::test::HeldFolder> held(std::in_place, rig.destination());
    ASSERT_TRUE(held->held());
    rig.searchWithDestination();
    main.show();
    auto *note = control<QLabel>(u"startNote");
    // Once the phone is listed: until then, the note says to wait for that too.
    ASSERT_TRUE(waitUntil([&] { return note->isVisible() && !rig.controller->listing().running; }));
    // The reason, then what to do about it; the folder's controls are opened for it.
    const QString reason = anotherTransferText();
    // The whole text is compared, so neither a second reason nor a leftover about listing may
    // stand beside it.
    EXPECT_EQ(note->text(), reason);
    EXPECT_FALSE(startButton()->isEnabled());
    // The reason is attached to the button too, so that a screen reader can say why it is
    // disabled.
    EXPECT_EQ(startButton()->accessibleDescription(), reason);
    // The test did not open the settings panel itself, so a visible picker shows that the screen
    // opened it.
    EXPECT_TRUE(control<QWidget>(u"chooseButton")->isVisible());

    held.reset();
    // Asks for a fresh look at the folder now that it is free. A result of true means that a run
    // could start, and the button has to follow without another press.
    ASSERT_TRUE(await(rig.controller->checkBeforeStart()));
    ASSERT_TRUE(waitUntil([&] { return startButton()->isEnabled(); }));
    EXPECT_TRUE(note->isHidden());
}

// "Also copy to": off until a folder is picked, then the folder with its room, its own picker and a way to turn it
// off; Start is off, with the reason named as the backup's, while the folder cannot take the run.
TEST_F(HomeViewTest, theBackupRowTurnsOnWithAPickedFolderShowsItsRoomAndTurnsOff)
{
    rig.controller->setSurveysDestination(true);
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();
    main.show();
    openSettings();
    auto *add = control<QPushButton>(u"addBackupButton");
    auto *row = control<QWidget>(u"backupRow");
    ASSERT_TRUE(waitUntil([&] { return startButton()->isEnabled(); }));
    EXPECT_TRUE(add->isVisible());
    EXPECT_TRUE(row->isHidden()) << "off by default";

    // A dialog closed without a folder leaves it off.
    rig.picker->answer = std::nullopt;
    add->click();
    // Nothing is expected to happen, so there is no change to wait for. The short pause gives an
    // unwanted one the time to show.
    QTest::qWait(50);
    EXPECT_FALSE(rig.controller->settings().backup());
    EXPECT_TRUE(row->isHidden());

    // Picked with the keyboard: the folder shows, with the focus on its own picker in place of the button pressed.
    const QString backup = rig.temp.filePath(u"Backup"_s);
    rig.picker->answer = backup;
    // The focus is set as the Tab key would do it and the button is pressed with Space, because
    // the checks below are about where a keyboard user ends up.
    add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(add, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return row->isVisible(); }));
    EXPECT_EQ(rig.controller->settings().backup(), backup);
    EXPECT_TRUE(add->isHidden());
    EXPECT_EQ(control<ElidedLabel>(u"backupPath")->text(), backup);
    EXPECT_EQ(control<ElidedLabel>(u"backupPath")->accessibleName(), u"Backup folder: "_s + backup);
    // The button that was pressed is hidden now. Without an explicit move, the focus would land
    // wherever Qt puts it and the user would lose their place.
    EXPECT_TRUE(control<QPushButton>(u"changeBackupButton")->hasFocus());
    EXPECT_EQ(control<QPushButton>(u"changeBackupButton")->accessibleName(), u"Change backup folder"_s);
    EXPECT_EQ(control<QToolButton>(u"removeBackupButton")->accessibleName(), u"Stop copying to a backup folder"_s);
    // Whether it is there is known from the look at it, off the UI thread.
    EXPECT_TRUE(waitUntil([&] { return control<QLabel>(u"backupNote")->isVisible(); })) << "not made yet";
    ASSERT_TRUE(waitUntil([&] { return control<QLabel>(u"backupFree")->isVisible(); }));
    EXPECT_TRUE(control<QLabel>(u"backupFree")->text().endsWith(u"B free"_s));
    ASSERT_TRUE(waitUntil([&] { return startButton()->isEnabled(); }));

    // Changed to a folder another transfer holds: Start is off, and says which folder.
    const QString held = rig.temp.filePath(u"Held"_s);
    // The folder is created and locked before it is picked, so the first look at it already finds
    // it taken.
    ASSERT_TRUE(QDir().mkpath(held));
    std::optional<tarvane::test::HeldFolder> lock(std::in_place, held);
    ASSERT_TRUE(lock->held());
    rig.picker->answer = held;
    control<QPushButton>(u"changeBackupButton")->click();
    auto *note = control<QLabel>(u"startNote");
    ASSERT_TRUE(waitUntil([&] { return note->isVisible(); }));
    // The reason is the same as for the destination, with the folder named in front. Without that
    // the user could not tell which of the two to change.
    EXPECT_EQ(note->text(), u"Backup folder: "_s + anotherTransferText());
    EXPECT_FALSE(startButton()->isEnabled());
    EXPECT_EQ(control<ElidedLabel>(u"backupPath")->text(), held);
    EXPECT_TRUE(control<QLabel>(u"backupNote")->isHidden()) << "it exists";
    lock.reset();

    // Turned off: the button offers it again, and Start comes back.
    control<QToolButton>(u"removeBackupButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control<QToolButton>(u"removeBackupButton"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return add->isVisible(); }));
    EXPECT_FALSE(rig.controller->settings().backup());
    EXPECT_TRUE(row->isHidden());
    // The remove button disappears together with its row, so the focus goes back to the button
    // that can turn the backup on again.
    EXPECT_TRUE(add->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return startButton()->isEnabled(); }));
    EXPECT_TRUE(note->isHidden());
}

TEST_F(HomeViewTest, aDeviceNameIsShownAsWrittenNeverAsMarkup)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}}, 4, "<b>Anna</b>'s <i>iPhone</i>");
    await(rig.controller->refreshDevices());
    // By default a label guesses from its content whether it holds rich text, and these tags would
    // then be formatted. Plain text has to be set for the name to appear letter by letter.
    EXPECT_EQ(control<QLabel>(u"deviceStatus")->textFormat(), Qt::PlainText);
    EXPECT_EQ(statusText(), u"<b>Anna</b>'s <i>iPhone</i>"_s);
}

TEST_F(HomeViewTest, phonesComingAndGoingAreNoticedWithoutFlickerAndSeveralOfferAChoice)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();
    main.show();
    auto *devices = control<QComboBox>(u"deviceBox");
    std::vector<DeviceStatus> notified;
    // Records the status at each notification, so that a short change between two checks would be
    // caught as well.
    rig.controller->addListener([&] { notified.push_back(rig.controller->deviceStatus()); });
    // Shortened so that several looks fit into the test's waiting time.
    main.homeView()->devicePoll().setInterval(20);

    // Nothing changed: the looks go unseen.
    const int searches = rig.host.callCount(protocol::method::kListDevices);
    // Three more searches prove that the polling really ran. Only then does the empty record show
    // that looks without news notify nobody.
    ASSERT_TRUE(waitUntil([&] { return rig.host.callCount(protocol::method::kListDevices) >= searches + 3; }));
    EXPECT_TRUE(notified.empty());
    EXPECT_TRUE(devices->isHidden());

    // A second phone is plugged in: found by itself, without a "searching" in between, and offered.
    rig.host.setDevices({FakeWpdHost::iPhone("dev-1", "Anna's iPhone"), FakeWpdHost::iPhone("dev-2", "Ben's iPad")});
    ASSERT_TRUE(waitUntil([&] { return !devices->isHidden(); }));
    // The found phone has to stay on the screen during the look in the background. A recorded
    // "searching" would mean that the status line flickered.
    EXPECT_EQ(std::count(notified.begin(), notified.end(), DeviceStatus::searching), 0);
    ASSERT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->currentText(), u"Anna's iPhone"_s);
    EXPECT_EQ(devices->itemText(1), u"Ben's iPad"_s);

    // Sends the signal a user's pick would send. The box and the status line then have to follow
    // the controller's new device.
    devices->activated(1);
    ASSERT_TRUE(waitUntil([&] { return rig.controller->device() && rig.controller->device()->id() == u"dev-2"_s; }));
    EXPECT_EQ(statusText(), u"Ben's iPad"_s);
    EXPECT_EQ(devices->currentText(), u"Ben's iPad"_s);

    // The chosen one leaves: the other is taken and the choice goes away.
    rig.host.setDevices({FakeWpdHost::iPhone("dev-1", "Anna's iPhone")});
    // With one phone left there is nothing to choose, so the box goes, and the remaining phone is
    // taken without being asked for.
    ASSERT_TRUE(waitUntil([&] { return devices->isHidden(); }));
    EXPECT_EQ(statusText(), u"Anna's iPhone"_s);
}

TEST_F(HomeViewTest, aLockedPhoneIsAskedToBeUnlockedAndTheScreenTurnsReadyByItselfWhileItShows)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    // The scan result is set after the phone is served and replaces its good one, so the phone is
    // listed but cannot be read.
    rig.host.setScan({.status = protocol::kScanNoStorage});
    rig.searchWithDestination();
    EXPECT_EQ(statusText(), u"Unlock your iPhone and tap Trust on it."_s);
    EXPECT_FALSE(startButton()->isEnabled());
    QStringList lines; // the status line at each notification that changed it
    // A text is added only when it differs from the last one, so the list holds the steps the user
    // would have seen and not the number of notifications.
    rig.controller->addListener([&] {
        if (lines.isEmpty() || lines.back() != statusText())
            lines << statusText();
    });
    const auto scans = [&] { return rig.host.callCount(protocol::method::kScanMedia); };

    // The screen in view looks again; hidden, it does not.
    main.show();
    // The first search made one scan already, so a second one can only come from the screen
    // looking again by itself.
    ASSERT_TRUE(waitUntil([&] { return scans() > 1; }));
    main.hide();
    const int hidden = scans();
    QTest::qWait(static_cast<int>(2 * kLockedLook.count())); // one look would have started meanwhile
    EXPECT_EQ(scans(), hidden);

    // Unlocked while the screen shows: ready by itself, the line never passing through "searching".
    main.show();
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    ASSERT_TRUE(waitUntil([&] { return statusText() == u"Anna's iPhone"_s; }));
    // One entry means that the looks at the still locked phone notified nobody, and that the line
    // changed straight from the request to the name.
    EXPECT_EQ(lines, QStringList{u"Anna's iPhone"_s});
    EXPECT_TRUE(startButton()->isEnabled());
}

TEST_F(HomeViewTest, theScreenLooksForPhonesItselfOnlyWhileTheHostFollowsNoHotplugEvents)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();
    QTimer &poll = main.homeView()->devicePoll();
    EXPECT_TRUE(poll.isActive()) << "until the host has said";
    EXPECT_EQ(poll.intervalAsDuration(), HomeView::kDevicePollInterval);

    // The host can only be heard once something listens, so an announcement made earlier would be
    // lost.
    ASSERT_TRUE(waitUntil([&] { return rig.host.hasDeviceEventListener(); }));
    rig.host.announceMonitor(protocol::device_event::kSourceUdev);
    ASSERT_TRUE(waitUntil([&] { return !poll.isActive(); }));
    // When the host says that it no longer follows events, polling has to resume, or phones
    // plugged in later would go unnoticed.
    rig.host.announceMonitor(protocol::device_event::kSourceNone);
    ASSERT_TRUE(waitUntil([&] { return poll.isActive(); }));
}

TEST_F(HomeViewTest, cancelOrDismissalLeavesTheHomeScreenAndOnlyConfirmStarts)
{
    rig.servePhone({{"IMG_0001.JPG", "abcd"}});
    rig.searchWithDestination();

    openDialog()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() == nullptr; }));
    openDialog()->reject(); // Escape or closing the window
    ASSERT_TRUE(waitUntil([&] { return main.homeView()->openDialog() == nullptr; }));
    // Gives a run that was started by mistake the time to show itself before the checks that
    // nothing began.
    QTest::qWait(50);
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::idle);
    EXPECT_EQ(main.currentWidget(), main.homeView());
    // The destination is not surveyed here, so only a run would list the media. Zero calls show
    // that neither way of closing reached the phone.
    EXPECT_EQ(rig.host.callCount(protocol::method::kEnumerateMedia), 0);

    openDialog()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.controller->state().phase() != TransferPhase::idle; }));
    EXPECT_EQ(main.currentWidget(), main.transferView());
    // The run is followed to its end, so that the rig is not taken down while files are still
    // being copied.
    ASSERT_TRUE(rig.waitForEnd());
    EXPECT_EQ(rig.controller->state().phase(), TransferPhase::done);
}

// Where the keyboard starts on the home screen: on the first thing that needs doing, else on the pictures.
TEST_F(HomeViewTest, theFocusStartsOnTheFirstThingThatNeedsDoing)
{
    // A missing folder comes first, with or without a phone. With a folder chosen, the pictures
    // get the focus, and when there is no phone to show pictures from, the button that searches
    // again does.
    const struct {
        const char *what;
        bool folder;
        bool phone;
        const char16_t *focused;
    } cases[] = {
        {"no folder chosen, a phone with pictures", false, true, u"chooseButton"},
        {"no folder chosen and no phone", false, false, u"chooseButton"},
        {"a folder and a phone with pictures", true, true, u"pictureGrid"},
        {"a folder and no phone", true, false, u"refreshButton"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::ViewRig fresh;
        // Surveying is switched on before the phone is searched for, since the picture grid is
        // filled from the listing that comes with it.
        fresh.controller->setSurveysDestination(true);
        MainView view(*fresh.controller);
        if (c.phone)
            fresh.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}});
        if (c.folder)
            await(fresh.controller->updateSettings(fresh.controller->settings().copyWith({.destination = fresh.destination()})));
        view.resize(1024, 600);
        view.show();
        // A widget has the application's focus only in the active window, so without this the
        // focus could not be read at all.
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        await(fresh.controller->refreshDevices());
        const QString expected = QString::fromUtf16(c.focused);
        // Nothing may have the focus while the screen is being rebuilt. The empty name then simply
        // does not match, and the wait goes on.
        const auto focusedName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        EXPECT_TRUE(waitUntil([&] { return focusedName() == expected; })) << "focus is on " << focusedName().toStdString();
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->isVisible());
        // The control's corner is translated into the window's coordinates first. A control
        // scrolled out of view can still count as visible, so its place has to be checked as well.
        EXPECT_TRUE(view.rect().contains(QRect(focused->mapTo(&view, QPoint(0, 0)), focused->size()))) << "in sight";
        // Work on the listing may still be running for this case, and it has to end before the
        // case's view and controller are destroyed.
        fresh.finishBackgroundWork();
    }
}

} // namespace
} // namespace tarvane::app

namespace tarvane::app {
namespace {

// The listing streamed by a host that sends its first folder and holds the rest: the grid shows that folder's
// tiles, a click toggles one, the media line says how far the listing is and Start waits; the rest completes it.
TEST_F(HomeViewTest, theGridFillsWhileThePhoneIsListedAndAClickMeanwhileTogglesItsTile)
{
    rig.controller->setSurveysDestination(true);
    rig.servePhone({{"IMG_0001.JPG", "abcd"}, {"IMG_0002.JPG", "efgh"}, {"IMG_0003.JPG", "ijkl"}});
    std::unique_ptr<engine::MethodResult> pending;
    std::string stream;
    // Sends the first two photos as an event and keeps the call unanswered. This freezes the
    // listing halfway, so that the screen can be examined and clicked in that state.
    rig.host.handle(protocol::method::kEnumerateMedia, [&](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
        // The caller's stream name has to go into the event, as it ties the slice to this listing.
        stream = protocol::GetStringArgument(call.arguments, protocol::arg::kStream);
        ASSERT_FALSE(stream.empty());
        ASSERT_TRUE(rig.host.hasListener());
        rig.host.sendEvent(protocol::listingSliceEventMap(
            stream, {.items = {rig.listed[0], rig.listed[1]}, .foldersListed = 1, .foldersFound = 2}));
        pending = std::move(result);
    });
    // The second photo was imported before: its tile is marked while the phone is still listed.
    await(rig.controller->updateSettings(rig.controller->settings().copyWith({.layout = FolderLayout::flat})));
    ASSERT_TRUE(QDir().mkpath(rig.destination()));
    QFile imported(rig.destination() + u"/IMG_0002.JPG"_s);
    // The same four bytes as on the phone, since a file counts as already there by name, size and
    // date. The flush comes before the date is set, because a write left until closing would set
    // the date anew.
    ASSERT_TRUE(imported.open(QIODevice::WriteOnly) && imported.write("efgh") == 4 && imported.flush());
    ASSERT_TRUE(imported.setFileTime(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 12)), QFileDevice::FileModificationTime));
    imported.close();
    rig.searchWithDestination();
    main.show();

    auto *grid = control<PictureGridView>(u"pictureGrid");
    // The third photo is still held back by the host, so two groups are the complete state to wait
    // for at this point.
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && rig.controller->choice().size() == 2; }));
    // Which files are in the folder is found out separately from the listing. Asking about single
    // tiles earlier could read an answer that is not final.
    ASSERT_TRUE(waitUntil([&] { return rig.controller->choice().thereKnown(); }));
    EXPECT_FALSE(rig.controller->choice().isThere(0));
    EXPECT_TRUE(rig.controller->choice().isThere(1));
    EXPECT_FALSE(rig.controller->choice().isChosenKey(u"o2"_s)) << "an imported group is not chosen at first";
    EXPECT_EQ(mediaLine()->text(), u"Listing Anna's iPhone: 2 photos and videos so far, folder 1 of 2"_s);
    EXPECT_FALSE(startButton()->isEnabled());
    EXPECT_TRUE(control<QLabel>(u"startNote")->text().startsWith(u"Wait until every photo and video on the iPhone is listed"_s));

    // Tiles are found by name, so the test does not depend on the order of the rows. A name
    // without a tile gives an invalid index, which is how the held back photo is shown to be
    // absent.
    const auto tileNamed = [&](const QString &name) {
        const PictureGridModel &model = grid->gridModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row).data().toString() == name)
                return model.index(row);
        }
        return QModelIndex();
    };
    const QModelIndex first = tileNamed(u"IMG_0001"_s);
    ASSERT_TRUE(first.isValid());
    EXPECT_FALSE(tileNamed(u"IMG_0003"_s).isValid());
    // The view handles clicks on its viewport, and visualRect is given in the viewport's
    // coordinates, so the two fit together without conversion.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
    // New photos are chosen from the start, so one click takes this one out of the choice.
    EXPECT_FALSE(rig.controller->choice().isChosenKey(u"o1"_s));

    // The folder the host held back ends the listing: its tile joins, and what was clicked stays.
    ASSERT_TRUE(pending);
    // The final answer carries only the third photo. The number says that two were sent before it
    // as events, which together make up the three.
    protocol::WpdMediaListing rest{.items = {rig.listed[2]}, .streamed = 2};
    pending->success(protocol::mediaListingMap(std::move(rest)));
    // Start comes back only with the complete listing, so this also marks the point from which the
    // last tile can be looked for.
    ASSERT_TRUE(waitUntil([&] { return startButton()->isEnabled(); }));
    EXPECT_TRUE(tileNamed(u"IMG_0003"_s).isValid());
    EXPECT_FALSE(rig.controller->choice().isChosenKey(u"o1"_s));
    // The photo that came last is new and therefore chosen, while the first one stays out.
    // Finishing the listing adds to the choice and does not build it afresh.
    EXPECT_TRUE(rig.controller->choice().isChosenKey(u"o3"_s));
    ASSERT_TRUE(waitUntil([&] { return rig.controller->filesAlreadyThere().has_value(); }));
    EXPECT_EQ(rig.controller->filesAlreadyThere(), 1);
    EXPECT_TRUE(rig.controller->choice().isThere(1));
    EXPECT_TRUE(mediaLine()->text().startsWith(u"3 files - "_s)) << mediaLine()->text().toStdString();
    // Ends the remaining background work while the variables that the host's handler refers to
    // still exist.
    rig.finishBackgroundWork();
}

} // namespace
} // namespace tarvane::app
