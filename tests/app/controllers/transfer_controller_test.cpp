/*
 * Drives a TransferController over the rig's services, a scripted phone host, and settings and
 * files in a temporary folder. A test scripts what the host answers, calls the controller, and
 * compares its status, phase, host call counts, debug lines and files on disk. A listener appends
 * a snapshot to `seen` at each notification, so a test clears `seen` right before the step it
 * measures. Where the state at the moment a call returns matters, the returned task is held,
 * checked, and only then awaited. Work that timers or device events set off is waited for with
 * waitUntil, and tests about free space or new files switch the destination survey on first.
 */
#include "app/controllers/transfer_controller.h"
#include "app/services/device_service.h"
#include "app/services/destination_check.h"
#include "app/services/directory_picker.h"
#include "app/services/drive_check.h"
#include "app/services/log_service.h"
#include "app/services/preview_cache.h"
#include "app/services/settings_service.h"
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "protocol/bridge_protocol.h"
#include "support/async_test.h"
#include "support/folder_fixtures.h"
#include "support/small_file_system.h"
#include "tests/app/support/fake_wpd_host.h"
#include "tests/app/support/service_rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tarvane;
using namespace tarvane::app;
using namespace Qt::StringLiterals;
using engine::EncodableList;
using engine::EncodableMap;
using test::await;
using test::FakeWpdHost;
using test::waitUntil;
using Answer = FakeWpdHost::Answer;

namespace {

// Answers in place of the folder dialog and remembers where it was asked to start.
class ScriptedPicker : public DirectoryPicker
{
public:
    // What the next dialog gives back. std::nullopt stands for a cancelled dialog; an empty text
    // is a separate case, which the controller also has to take as no choice.
    std::optional<QString> answer;
    // The outer optional says whether the dialog was opened, the inner one which start folder it
    // was given. A held std::nullopt therefore means "opened without a start folder", which the
    // backup test tells apart from "not opened". Each call overwrites it, so it shows the last
    // one.
    std::optional<std::optional<QString>> askedWithStart;

    // Never suspends: the coroutine runs to its co_return inside the call, so a test needs no
    // event loop turn for the dialog itself, only for what the controller does with the answer.
    QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString> start) override
    {
        askedWithStart = start;
        co_return answer;
    }
};

// What a listener could read at one notification.
struct Seen {
    // The DeviceStatus by name, such as "noDevice", copied at the time of the notification;
    // reading the controller later would show only its final state.
    QString status;
    QString phase;
    // Read from the transfer state, not from the settings: an idle state has false here even while
    // the settings ask for copy-only, and the value turns true once a copy-only run is preparing.
    bool copyOnly;
    // Compares the three members in turn, which lets a whole std::vector<Seen> be compared at
    // once: a missing, extra or reordered notification fails the test just as a wrong value does.
    bool operator==(const Seen &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as
// "ready/preparing/copyOnly" instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const Seen &seen)
{
    return out << seen.status.toStdString() << "/" << seen.phase.toStdString() << (seen.copyOnly ? "/copyOnly" : "");
}

// Short looks again, so that a test waits on no clock of the program's: events settle within a burst still.
constexpr TransferController::Intervals kShortIntervals{.devices = {.eventSettle = std::chrono::milliseconds(50),
                                                                    .lockedLook = std::chrono::milliseconds(10)},
                                                        .destination = {.look = std::chrono::milliseconds(10)}};

// The controller over the real services, a scripted host on the real messenger, settings and the
// destination in a temporary folder, and a listener that records every notification.
class TransferControllerTest : public ::testing::Test, protected test::ServiceRig
{
protected:
    // Builds the controller without calling init(), so the stored settings are not loaded and the
    // device status is still unknown when a test body starts.
    TransferControllerTest()
    {
        auto scripted = std::make_unique<ScriptedPicker>();
        // The raw pointer has to be taken before the std::move below, which leaves `scripted`
        // null. Ownership goes to the controller; the tests keep this pointer to script answers
        // and to read the start folder.
        picker = scripted.get();
        controller = std::make_unique<TransferController>(
            devices, transfers, surveyTools(), std::make_unique<SettingsService>(temp.filePath(u"settings.ini"_s)), std::move(scripted),
            [this](const QString &line) { debugLines << line; }, kShortIntervals);
        // Reads the controller from inside the notification, so a snapshot shows what a screen
        // redrawing at that moment would find, intermediate states such as "searching" included.
        controller->addListener([this] {
            seen.push_back({controller->deviceStatus().name(), controller->state().phase().name(), controller->state().copyOnly()});
        });
    }

    // An iPhone whose scan counts what the listing then holds.
    void connectPhone(const protocol::WpdScanReport &scan = {.photos = 2, .videos = 1, .totalBytes = 30})
    {
        // Changes only what the host answers from now on. The controller learns of the phone
        // through a search, a device event or a quiet look, so a test can swap the phone's state
        // between two of them.
        host.setDevices({FakeWpdHost::iPhone("dev-1", "Anna's iPhone")});
        host.setScan(scan);
    }

    // Copies the current settings with one field changed, so a layout or mode set earlier
    // survives, and waits until the update is through.
    void setDestination() { await(controller->updateSettings(controller->settings().copyWith({.destination = destination()}))); }
    // Only a path: nothing is created here. Tests that need the folder beforehand make it
    // themselves, and others check that it appears only through a run.
    QString destination() const { return temp.filePath(u"Pictures"_s); }

    QTemporaryDir temp;
    ScriptedPicker *picker = nullptr;
    QStringList debugLines;
    std::vector<Seen> seen;
    // Declared last, so it is destroyed first: its callbacks write to `debugLines` and `seen`, and
    // its settings file lies in `temp`. `picker` must not be used once the controller is gone.
    std::unique_ptr<TransferController> controller;
};

} // namespace

TEST_F(TransferControllerTest, initLoadsTheStoredSettingsAndNotifiesOnce)
{
    {
        // Writes the file through a service of its own, gone by the end of this block, so the
        // values the controller shows after init() can only have come from the file.
        const SettingsService store(temp.filePath(u"settings.ini"_s));
        await(store.save(AppSettings().copyWith({.destination = u"/media/photos"_s, .layout = FolderLayout::day, .copyOnly = false})));
    }
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::unknown);
    await(controller->init());
    EXPECT_EQ(controller->settings().destination(), u"/media/photos"_s);
    EXPECT_EQ(controller->settings().layout(), FolderLayout::day);
    // Three settings were stored, yet one notification is expected. The status in it is still
    // "unknown": loading the settings starts no device search.
    EXPECT_EQ(seen, (std::vector<Seen>{{u"unknown"_s, u"idle"_s, false}}));
}

TEST_F(TransferControllerTest, aSearchWithoutAppleDeviceEndsInNoDeviceAndWritesNulls)
{
    // A device is connected, but with isApple false. The search has to pass over it and end as if
    // nothing were plugged in.
    host.setDevices({{.id = "cam", .friendlyName = "Camera", .isApple = false}});
    auto search = controller->refreshDevices();
    // Holding the task instead of awaiting it at once makes the state between start and end
    // visible. It relies on refreshDevices() running up to its first suspension inside the call.
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::searching) << "searching is in place when the call returns";
    await(std::move(search));

    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::noDevice);
    EXPECT_EQ(controller->device(), std::nullopt);
    EXPECT_EQ(controller->summary(), std::nullopt);
    EXPECT_FALSE(controller->canStart());
    EXPECT_EQ(seen, (std::vector<Seen>{{u"searching"_s, u"idle"_s, false}, {u"noDevice"_s, u"idle"_s, false}}));
    // A value that is not known is written as the word null, so the fields keep their places.
    // Comparing the whole list also shows that one search writes one line, with none for the
    // "searching" step.
    EXPECT_EQ(debugLines, QStringList({u"Device refresh: DeviceStatus.noDevice device=null items=null photos=null videos=null "
                                       "screenshots=null sidecars=null bytes=null error=null diagnostics=null library=null port=null "
                                       "holder=null"_s}));
}

TEST_F(TransferControllerTest, scanOutcomesDecideTheStatus)
{
    struct Case {
        const char *name;
        std::function<void(FakeWpdHost &)> script;
        DeviceStatus status;
        bool deviceKept;
        std::optional<MediaSummary> summary;
        std::optional<QString> deviceError;
        // True where a scan report arrived, whatever its status. False where there is none to
        // describe: the scan call failed, its reply was absent, or the device list already failed.
        bool hasDiagnostics;
    };
    // Turns a report into a script for the host. The inner lambda captures the report by value
    // because the parameter is gone when the script runs, later in the loop.
    const auto scan = [](protocol::WpdScanReport report) {
        return [report](FakeWpdHost &host) {
            host.setDevices({FakeWpdHost::iPhone()});
            host.setScan(report);
        };
    };
    // The hresult -2147024891 in one row is 0x80070005 read as a signed 32-bit number: 0x80070005
    // is 2147942405, and 2147942405 - 4294967296 = -2147024891. The diagnostics must print it in
    // the hexadecimal form. Another row gives kScanBusy a text and still expects no device error,
    // since busy is a status of its own.
    const Case cases[] = {
        {"ok", scan({.photos = 5, .videos = 2, .screenshots = 1, .sidecars = 3, .totalBytes = 99}), DeviceStatus::ready, true,
         MediaSummary{.photos = 5, .videos = 2, .screenshots = 1, .sidecars = 3, .totalBytes = 99}, std::nullopt, true},
        {"accessDenied", scan({.status = protocol::kScanAccessDenied, .error = "locked"}), DeviceStatus::accessDenied, true,
         std::nullopt, std::nullopt, true},
        {"noStorage", scan({.status = protocol::kScanNoStorage}), DeviceStatus::noStorage, true, std::nullopt, std::nullopt, true},
        {"emptyStorage", scan({.status = protocol::kScanEmptyStorage}), DeviceStatus::emptyStorage, true, std::nullopt,
         std::nullopt, true},
        {"error with text", scan({.status = protocol::kScanError, .error = "Open failed"}), DeviceStatus::error, true,
         std::nullopt, u"Open failed"_s, true},
        {"another program holds it", scan({.status = protocol::kScanBusy, .error = "Open device failed (HRESULT 0x800700AA)"}),
         DeviceStatus::busy, true, std::nullopt, std::nullopt, true},
        {"error without text shows the diagnostics", scan({.status = protocol::kScanError, .hresult = -2147024891}),
         DeviceStatus::error, true, std::nullopt, u"outcome=error dcim=false hresult=0x80070005 storageChildren=[]"_s, true},
        {"scan fails on the bridge",
         [](FakeWpdHost &host) {
             host.setDevices({FakeWpdHost::iPhone()});
             host.answer(protocol::method::kScanMedia, Answer::error("wpd_error", "Device gone"));
         },
         DeviceStatus::error, true, std::nullopt, u"Device gone"_s, false},
        {"absent scan reply",
         [](FakeWpdHost &host) {
             host.setDevices({FakeWpdHost::iPhone()});
             host.answer(protocol::method::kScanMedia, Answer::absent());
         },
         DeviceStatus::error, true, std::nullopt, u"No scan result returned"_s, false},
        {"device list fails on the bridge",
         [](FakeWpdHost &host) { host.answer(protocol::method::kListDevices, Answer::error("wpd_error")); }, DeviceStatus::error,
         false, std::nullopt, u"wpd_error"_s, false},
        {"malformed device list",
         [](FakeWpdHost &host) { host.answer(protocol::method::kListDevices, Answer::with(EncodableList{EncodableMap{}})); },
         DeviceStatus::error, false, std::nullopt, u"Device search failed: Malformed device entry: \"id\" has the wrong type"_s,
         false},
    };
    // One controller goes through all the rows, so each row also checks that the one before left
    // nothing behind: after "ok" with its 5 photos, "accessDenied" must show no summary, and the
    // "noStorage" row must show no error text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.script(host);
        await(controller->refreshDevices());
        EXPECT_EQ(controller->deviceStatus(), c.status);
        // A scan that fails still leaves the phone it was tried on; only a failing or malformed
        // device list leaves no device at all.
        EXPECT_EQ(controller->device().has_value(), c.deviceKept);
        EXPECT_EQ(controller->summary(), c.summary);
        EXPECT_EQ(controller->deviceError(), c.deviceError);
        EXPECT_EQ(controller->diagnostics().has_value(), c.hasDiagnostics);
    }
}

TEST_F(TransferControllerTest, debugLineOfAFailedScanCarriesItsDiagnostics)
{
    host.setDevices({FakeWpdHost::iPhone("dev-1", "Anna's iPhone")});
    // The report carries 3 photos although its status is an error. The line expected below has
    // photos=null and items=null: the counts of a scan that did not succeed are not shown.
    host.setScan({.status = protocol::kScanError, .hresult = -2147024891, .storageChildren = {"DCIM"}, .photos = 3,
                  .error = "Open failed"});
    await(controller->refreshDevices());
    ASSERT_EQ(debugLines.size(), 1);
    EXPECT_EQ(debugLines.front(),
              u"Device refresh: DeviceStatus.error device=Anna's iPhone items=null photos=null videos=null screenshots=null "
              "sidecars=null bytes=null error=Open failed diagnostics=outcome=error dcim=false hresult=0x80070005 "
              "storageChildren=[DCIM] error=Open failed library=null port=null holder=null"_s);

    // The sum behind items is 2 photos + 1 video + 4 screenshots = 7. The 7 sidecars are not part
    // of it; counted in, they would make it 14.
    connectPhone({.photos = 2, .videos = 1, .screenshots = 4, .sidecars = 7, .totalBytes = 1234});
    await(controller->refreshDevices());
    // Diagnostics are written for a successful scan too, with the hresult padded to eight digits,
    // while error stays null.
    EXPECT_EQ(debugLines.back(),
              u"Device refresh: DeviceStatus.ready device=Anna's iPhone items=7 photos=2 videos=1 screenshots=4 sidecars=7 "
              "bytes=1234 error=null diagnostics=outcome=ok dcim=false hresult=0x00000000 storageChildren=[] library=null "
              "port=null holder=null"_s);
}

TEST_F(TransferControllerTest, aBusyPhoneNamesItsHolderAndAReleaseAsksTheHostThenSearchesAgain)
{
    // The fields are kind, program, pid and mount. A file manager is known by its mount alone, so
    // the program stays empty and the pid 0; a "process" holder fills those two instead.
    const protocol::WpdHolder fileManager{"fileManager", "", 0, "gphoto2://[usb:001,005]/"};
    connectPhone({.status = protocol::kScanBusy, .holder = fileManager, .port = "usb:001,005", .library = "libgphoto2 2.5.30"});
    await(controller->refreshDevices());
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::busy);
    EXPECT_EQ(controller->holder(), DeviceHolder({.kind = HolderKind::fileManager, .mount = u"gphoto2://[usb:001,005]/"_s}));
    EXPECT_TRUE(debugLines.back().endsWith(u" library=libgphoto2 2.5.30 port=usb:001,005 holder=fileManager"_s))
        << debugLines.back().toStdString();

    // The file manager lets go: the host's release answers once the phone opens, and the search finds it ready.
    host.handle(protocol::method::kReleaseDevice, [this](const engine::MethodCall &, std::unique_ptr<engine::MethodResult> result) {
        // The phone becomes free inside the release handler, just before the host answers. A
        // search begun before the release was answered would still find it busy, so ending up
        // "ready" depends on the order release, then search.
        connectPhone({.photos = 2, .port = "usb:001,005", .library = "libgphoto2 2.5.30"});
        // An empty initialiser gives the default outcome: kScanOk, no holder and no error.
        result->success(protocol::releaseOutcomeMap({}));
    });
    seen.clear();
    // The task is kept so that the time during the release can be tested; it is awaited further
    // down, after the quiet look has been tried.
    auto releasing = controller->releaseDevice();
    EXPECT_TRUE(controller->releasing()) << "releasing is in place when the call returns";
    // Meanwhile no quiet look opens the phone.
    await(controller->pollDevices());
    // The one listing counted is that of the first refreshDevices(). A second would mean that
    // pollDevices() went to the phone while the release was under way.
    EXPECT_EQ(host.callCount(protocol::method::kListDevices), 1);
    await(std::move(releasing));
    EXPECT_FALSE(controller->releasing());
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::ready);
    EXPECT_EQ(controller->holder(), std::nullopt);
    EXPECT_EQ(controller->releaseError(), std::nullopt);
    // The first snapshot marks the start of the release, when the status is still busy. The search
    // after it is a shown one, with "searching", unlike the quiet looks.
    EXPECT_EQ(seen, (std::vector<Seen>{{u"busy"_s, u"idle"_s, false}, {u"searching"_s, u"idle"_s, false},
                                       {u"ready"_s, u"idle"_s, false}}));
    EXPECT_EQ(host.calls().back().method, "scanMedia");
    EXPECT_EQ(host.callCount(protocol::method::kReleaseDevice), 1);
    EXPECT_TRUE(debugLines.back().endsWith(u" library=libgphoto2 2.5.30 port=usb:001,005 holder=null"_s));

    // Once the device is no longer busy there is nothing to release.
    await(controller->releaseDevice());
    // Still 1 from before: with the status ready, releaseDevice() returns without asking the host.
    EXPECT_EQ(host.callCount(protocol::method::kReleaseDevice), 1);
}

TEST_F(TransferControllerTest, aReleaseThatFailsSaysWhyForAsLongAsThePhoneStaysHeld)
{
    connectPhone({.status = protocol::kScanBusy, .holder = protocol::WpdHolder{"fileManager", "", 0, "gphoto2://[usb:001,005]/"}});
    await(controller->refreshDevices());
    // Two ways to fail. The host can answer with an outcome whose error text is the reason, or the
    // call itself can fail, and then the bridge's message is. Both have to reach releaseError()
    // unchanged.
    const struct {
        const char *name;
        Answer answer;
        QString reason;
    } cases[] = {
        {"the unmount fails", Answer::with(protocol::releaseOutcomeMap({protocol::kScanError, std::nullopt, "Device or resource busy"})),
         u"Device or resource busy"_s},
        {"the bridge fails", Answer::error("thread_error", "Could not start a worker thread"), u"Could not start a worker thread"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.answer(protocol::method::kReleaseDevice, c.answer);
        // The scripted scan goes on reporting the phone as busy, so the status stays the same and
        // the releaseError() of each row is what tells the failures apart.
        await(controller->releaseDevice());
        EXPECT_EQ(controller->deviceStatus(), DeviceStatus::busy);
        EXPECT_EQ(controller->releaseError(), c.reason);
    }
    // A phone still held by another program after the release's tries is simply busy again.
    host.answer(protocol::method::kReleaseDevice, Answer::with(protocol::releaseOutcomeMap({protocol::kScanBusy, {{"unknown", "", 0, ""}}, ""})));
    // The round before left a release error. This outcome is kScanBusy, not kScanError, so the old
    // reason must disappear and no new one may take its place.
    await(controller->releaseDevice());
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::busy);
    EXPECT_EQ(controller->releaseError(), std::nullopt);

    // Brings a failure back on purpose: the last step shows a search clearing the error, and the
    // busy outcome above has already removed the earlier one.
    host.answer(protocol::method::kReleaseDevice, cases[0].answer);
    await(controller->releaseDevice());
    ASSERT_TRUE(controller->releaseError().has_value());
    connectPhone();
    await(controller->refreshDevices());
    EXPECT_EQ(controller->releaseError(), std::nullopt) << "a phone no longer held leaves no release failure behind";
}

TEST_F(TransferControllerTest, canStartNeedsAReadyDeviceWithMediaAndADestination)
{
    struct Case {
        const char *name;
        protocol::WpdScanReport scan;
        std::optional<QString> destination;
        bool expected;
    };
    // The survey is not switched on for these controllers, so "/photos" need not exist and the
    // result rests on device, counts and setting alone. The last row keeps one photo in a refused
    // scan, which shows that the status counts as well as the numbers.
    const Case cases[] = {
        {"everything in place", {.photos = 1}, u"/photos"_s, true},
        {"a video is enough", {.videos = 1}, u"/photos"_s, true},
        {"a screenshot is enough", {.screenshots = 1}, u"/photos"_s, true},
        {"sidecars alone do not count", {.sidecars = 4}, u"/photos"_s, false},
        {"nothing on the device", {}, u"/photos"_s, false},
        {"no destination", {.photos = 1}, std::nullopt, false},
        {"empty destination", {.photos = 1}, u""_s, false},
        {"device not ready", {.status = protocol::kScanAccessDenied, .photos = 1}, u"/photos"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        connectPhone(c.scan);
        // A controller for each row starts with default settings. init() is not called, so the
        // "/photos" an earlier row saved to canStart.ini is not read back; the "no destination"
        // row depends on that.
        auto fresh = std::make_unique<TransferController>(devices, transfers, surveyTools(),
                                                          std::make_unique<SettingsService>(temp.filePath(u"canStart.ini"_s)),
                                                          std::make_unique<ScriptedPicker>(), [](const QString &) {});
        if (c.destination)
            await(fresh->updateSettings(AppSettings().copyWith({.destination = *c.destination})));
        await(fresh->refreshDevices());
        EXPECT_EQ(fresh->canStart(), c.expected);
    }
}

TEST_F(TransferControllerTest, startTransferIsIgnoredWhileItCannotStart)
{
    // Device and destination are both in place here; the two sidecars are no media of their own,
    // and that alone keeps Start off.
    connectPhone({.sidecars = 2});
    await(controller->refreshDevices());
    setDestination();
    seen.clear();
    await(controller->startTransfer());
    // No notification, an untouched state and no listing call: the refusal comes before the run
    // changes anything or asks anything of the phone.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(controller->state(), TransferState::initial());
    EXPECT_EQ(host.callCount(protocol::method::kEnumerateMedia), 0);
}

TEST_F(TransferControllerTest, aListingFailureGoesFromPreparingStraightToError)
{
    struct Case {
        const char *name;
        Answer listing;
        QString message;
    };
    // With a message the bridge's text is shown, without one its code, "wpd_error". A call the
    // host does not implement gets the same opening words, so the user reads one kind of sentence
    // for each failed listing.
    const Case cases[] = {
        {"bridge error", Answer::error("wpd_error", "Enumerate failed (HRESULT 0x8007048F)"),
         u"Could not list the device files: Enumerate failed (HRESULT 0x8007048F)"_s},
        {"bridge error without message", Answer::error("wpd_error"), u"Could not list the device files: wpd_error"_s},
        {"not a device-access failure", Answer::notImplemented(),
         u"Could not list the device files: No implementation found for method enumerateMedia on channel tarvane/wpd"_s},
    };
    connectPhone();
    await(controller->refreshDevices());
    setDestination();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.answer(protocol::method::kEnumerateMedia, c.listing);
        seen.clear();
        auto transfer = controller->startTransfer();
        EXPECT_EQ(controller->state().phase(), TransferPhase::preparing) << "preparing is in place when the call returns";
        await(std::move(transfer));
        // Exactly two notifications: the run goes from "preparing" to "error" with no copying
        // phase shown in between.
        EXPECT_EQ(seen, (std::vector<Seen>{{u"ready"_s, u"preparing"_s, true}, {u"ready"_s, u"error"_s, true}}));
        const TransferState &state = controller->state();
        EXPECT_EQ(state.message(), c.message);
        // Setting phase and message to the same values on both sides leaves the other fields to
        // compare, so one equality covers the counters without naming them.
        EXPECT_EQ(state.copyWith({.phase = TransferPhase::preparing, .message = u""_s}),
                  TransferState::preparing(true).copyWith({.message = u""_s}))
            << "every counter stays zero";
        // Brings the controller back to idle with the phone found again; without it the next row
        // could not start and would not begin at "ready".
        await(controller->finishTransfer());
    }
}

TEST_F(TransferControllerTest, finishTransferShowsSearchingBeforeTheNewSearchEnds)
{
    connectPhone();
    await(controller->refreshDevices());
    setDestination();
    // A listing that fails is the shortest way to a finished run: finishTransfer() has something
    // to reset, and no files are needed.
    host.answer(protocol::method::kEnumerateMedia, Answer::error("wpd_error"));
    await(controller->startTransfer());
    seen.clear();

    auto finishing = controller->finishTransfer();
    ASSERT_FALSE(seen.empty());
    // The first notification still has the device as "ready". Only the second, once the search
    // begins, shows "searching", and by then device() is empty.
    EXPECT_EQ(seen.front(), (Seen{u"ready"_s, u"idle"_s, false})) << "the state is reset first";
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::searching) << "the home screen comes back already searching";
    EXPECT_EQ(controller->device(), std::nullopt);
    await(std::move(finishing));
    EXPECT_EQ(seen, (std::vector<Seen>{{u"ready"_s, u"idle"_s, false}, {u"searching"_s, u"idle"_s, false},
                                       {u"ready"_s, u"idle"_s, false}}));
    EXPECT_EQ(controller->state(), TransferState::initial());
}

TEST_F(TransferControllerTest, pickingAFolderSavesItOnlyWhenOneIsChosen)
{
    setDestination();
    // The row with a chosen folder comes last. The two before it must leave the destination as it
    // was, which is also what makes the start folder checked after the loop the old destination.
    const struct {
        std::optional<QString> answer;
        QString expected;
    } cases[] = {
        {std::nullopt, destination()},
        {u""_s, destination()},
        {u"/mnt/card/DCIM"_s, u"/mnt/card/DCIM"_s},
    };
    for (const auto &c : cases) {
        picker->answer = c.answer;
        seen.clear();
        await(controller->pickDestination());
        EXPECT_EQ(controller->settings().destination(), c.expected);
        EXPECT_EQ(seen.size(), c.answer && !c.answer->isEmpty() ? 1u : 0u);
        // Loads the file through a separate service, so the check is of what was stored and not of
        // what the controller holds in memory.
        EXPECT_EQ(await(SettingsService(temp.filePath(u"settings.ini"_s)).load()).destination(), c.expected);
    }
    ASSERT_TRUE(picker->askedWithStart.has_value());
    // `askedWithStart` comes from the last row, asked before its answer was taken over, so it
    // holds the former destination and not "/mnt/card/DCIM".
    EXPECT_EQ(*picker->askedWithStart, destination()) << "the dialog starts in the current destination";
}

TEST_F(TransferControllerTest, cancelWhilePreparingEndsCancelledWithoutCopying)
{
    // The phone could serve o1 for real. A run that ignored Cancel would therefore copy it, and
    // the checks at the end would notice.
    host.serveDevice(FakeWpdHost::iPhone(), {{"o1", {.bytes = "abc"}}});
    host.setScan({.photos = 1});
    await(controller->refreshDevices());
    setDestination();

    // The listing is held back until Cancel has been pressed.
    std::unique_ptr<engine::MethodResult> heldListing;
    host.handle(protocol::method::kEnumerateMedia, [&](const engine::MethodCall &, std::unique_ptr<engine::MethodResult> result) {
        heldListing = std::move(result);
    });
    auto transfer = controller->startTransfer();
    // Cancel must come after the listing request has reached the host and before its answer;
    // pressed earlier, it would test a run that had not yet asked for anything.
    ASSERT_TRUE(waitUntil([&] { return heldListing != nullptr; }));
    controller->cancel();
    // The held answer is a good listing with one file to copy. Cancel has to win over it: no copy
    // request follows and the run ends as cancelled, not done.
    heldListing->success(protocol::mediaListingMap({.items = {{.objectId = "o1", .name = "IMG_0001.JPG", .size = 3}}}));
    await(std::move(transfer));

    EXPECT_EQ(controller->state().phase(), TransferPhase::cancelled);
    EXPECT_EQ(controller->state().copied(), 0);
    EXPECT_EQ(host.callCount(protocol::method::kCopyObject), 0);
    EXPECT_FALSE(QFile::exists(destination() + u"/IMG_0001.JPG"_s));
}

TEST_F(TransferControllerTest, aWholeTransferFromSearchToDone)
{
    // The contents are 13, 10 and 6 bytes long, the sizes listed below, and together the 29 bytes
    // of the scan.
    host.serveDevice(FakeWpdHost::iPhone("dev-1", "Anna's iPhone"),
                     {{"o1", {.bytes = "still picture"}}, {"o2", {.bytes = "live movie"}}, {"o3", {.bytes = "screen"}}});
    host.setScan({.photos = 1, .videos = 1, .screenshots = 1, .totalBytes = 29});
    // o1 and o2 share folder, base name and date, so they form one live photo; o3 stands alone and
    // has a date in another year, which puts it in another folder.
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.HEIC", .parentPath = "/DCIM/100APPLE", .size = 13, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o2", .name = "IMG_0001.MOV", .parentPath = "/DCIM/100APPLE", .size = 10, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o3", .name = "IMG_0002.PNG", .parentPath = "/DCIM/100APPLE", .size = 6, .date = "2025-01-05T10:00:00"}});
    await(controller->refreshDevices());
    await(controller->updateSettings(controller->settings().copyWith({.destination = destination(), .layout = FolderLayout::yearMonth})));
    ASSERT_TRUE(controller->canStart());
    seen.clear();

    await(controller->startTransfer());

    const TransferState &state = controller->state();
    EXPECT_EQ(state.phase(), TransferPhase::done);
    // `total` counts groups, `copied` counts files: the live photo and the screenshot make 2
    // groups, but 3 files are written.
    EXPECT_EQ(state.total(), 2);
    EXPECT_EQ(state.copied(), 3);
    EXPECT_EQ(state.keptOnDevice(), 3);
    EXPECT_EQ(state.overallProgress(), 1.0);
    // Only the first and last snapshots are compared. How many notifications the copying sends in
    // between is left open.
    EXPECT_EQ(seen.front(), (Seen{u"ready"_s, u"preparing"_s, true}));
    EXPECT_EQ(seen.back(), (Seen{u"ready"_s, u"done"_s, true}));

    // Returns "<missing>" for a file that cannot be opened, so a misplaced file shows up as a
    // readable mismatch and not as an empty text.
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : u"<missing>"_s;
    };
    // The yearMonth layout files by date: 2024-03-15 gives "2024/03" and 2025-01-05 gives
    // "2025/01". Both halves of the live photo land in the same folder.
    EXPECT_EQ(read(destination() + u"/2024/03/IMG_0001.HEIC"_s), u"still picture"_s);
    EXPECT_EQ(read(destination() + u"/2024/03/IMG_0001.MOV"_s), u"live movie"_s);
    EXPECT_EQ(read(destination() + u"/2025/01/IMG_0002.PNG"_s), u"screen"_s);
    EXPECT_TRUE(host.hasObject("o1")) << "copy-only keeps the originals";

    ASSERT_TRUE(state.logPath().has_value());
    const QStringList lines = read(*state.logPath()).split(u"\r\n"_s);
    // Each row ends in CRLF, the last one too, so splitting gives 1 header + 3 rows + 1 empty text
    // = 5. A missing final line end would give 4.
    ASSERT_EQ(lines.size(), 5) << read(*state.logPath()).toStdString(); // header, three rows, the empty tail
    EXPECT_EQ(lines[0], u"time,source,target,renamed_from,outcome,detail"_s);
    // Compared from its end because the row begins with the time of the run. Renamed_from is
    // empty, as the file kept its name, and the detail says where the date came from.
    EXPECT_TRUE(lines[1].endsWith(u",\"IMG_0001.HEIC\",\""_s + destination() + u"/2024/03/IMG_0001.HEIC\",\"\",\"copiedOnly\",\"kept on device (copy-only mode); filed by the phone's date: the file has no capture date\""_s))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[3].contains(u"\"IMG_0002.PNG\""_s));
    EXPECT_EQ(lines[4], QString());
    ASSERT_EQ(state.log().size(), 3u);
    EXPECT_EQ(state.log()[2].toDisplayLine(), u"IMG_0002.PNG - Copied, kept on the phone"_s);

    await(controller->finishTransfer());
    EXPECT_EQ(controller->state().phase(), TransferPhase::idle);
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::ready);
}

TEST_F(TransferControllerTest, theDestinationSurveyTellsFreeSpaceAndTheFilesNewToTheFolderAndLayout)
{
    controller->setSurveysDestination(true);
    bool countingSeen = false;
    // A count can begin and end between two polls of waitUntil, so a listener of its own remembers
    // whether counting was ever shown.
    controller->addListener([&] { countingSeen = countingSeen || controller->countingNewFiles(); });
    connectPhone({.photos = 3, .totalBytes = 18});
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "/DCIM/100APPLE", .size = 6, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o2", .name = "IMG_0002.JPG", .parentPath = "/DCIM/100APPLE", .size = 6, .date = "2024-03-15T09:31:00"},
                   {.objectId = "o3", .name = "IMG_0003.JPG", .parentPath = "/DCIM/100APPLE", .size = 6, .date = "2024-03-15T09:32:00"}});
    // An earlier run placed the first under the year layout (same name, size and date); the second is there
    // with another date, so it is new.
    const auto place = [&](const QString &name, const QDateTime &modified) {
        ASSERT_TRUE(QDir().mkpath(destination() + u"/2024"_s));
        QFile file(destination() + u"/2024/"_s + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abcdef");
        ASSERT_TRUE(file.flush()); // else closing would write, and date, the bytes
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    // Name, 6 bytes and modification time agree with o1 in the listing, so it is taken as already
    // there. The next file agrees in name and size only.
    place(u"IMG_0001.JPG"_s, QDateTime(QDate(2024, 3, 15), QTime(9, 30, 12)));
    place(u"IMG_0002.JPG"_s, QDateTime(QDate(2023, 1, 1), QTime(12, 0, 0)));

    // Set before any search, to show that free space depends on the folder alone while the count
    // also needs a phone.
    await(controller->updateSettings(controller->settings().copyWith({.destination = destination(), .layout = FolderLayout::year})));
    ASSERT_TRUE(waitUntil([&] { return controller->destinationFree().has_value(); })) << "known without a device";
    EXPECT_GT(*controller->destinationFree(), 0);
    EXPECT_FALSE(controller->newFiles()) << "no device yet";

    await(controller->refreshDevices());
    ASSERT_TRUE(waitUntil([&] { return controller->canStart(); })) << "Start waits for the look at the folder";
    // Start may come on before or after the count is finished. If it came on without a number yet,
    // a count must have been under way.
    EXPECT_TRUE(!controller->newFiles() || countingSeen) << "but never for the count";
    ASSERT_TRUE(waitUntil([&] { return controller->newFiles().has_value(); }));
    EXPECT_TRUE(countingSeen);
    EXPECT_FALSE(controller->countingNewFiles());
    // IMG_0002 lies there with a date of 2023 and IMG_0003 is not there at all: 2 new. IMG_0001
    // agrees in full: 1 already there.
    EXPECT_EQ(*controller->newFiles(), 2);
    EXPECT_EQ(controller->filesAlreadyThere(), 1);

    // Another layout puts every file elsewhere: counted again, from the same listing.
    await(controller->updateSettings(controller->settings().copyWith({.layout = FolderLayout::flat})));
    // The flat layout looks in the destination itself, and both files lie in "2024" below it, so
    // all 3 count as new.
    ASSERT_TRUE(waitUntil([&] { return controller->newFiles() == 3; }));
    EXPECT_EQ(host.callCount(protocol::method::kEnumerateMedia), 1) << "listed once for each search that finds the device";

    // A listing that fails leaves the count unsaid, and the device as it was.
    host.answer(protocol::method::kEnumerateMedia, Answer::error("wpd_error"));
    // The new search drops the listing kept so far, so the survey has to ask again and meets the
    // error scripted above.
    await(controller->refreshDevices());
    ASSERT_TRUE(waitUntil([&] { return !controller->countingNewFiles(); }));
    EXPECT_FALSE(controller->newFiles());
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::ready);
}

// What would keep a run from starting is known on the home screen, and Start is off while it holds; it is looked at
// once more right before the question.
TEST_F(TransferControllerTest, whatWouldKeepARunFromStartingIsKnownBeforeStart)
{
    controller->setSurveysDestination(true);
    // The two files need 6,000,000 bytes together, far more than the 1 MiB (1,048,576 bytes) of
    // the small disks below.
    connectPhone({.photos = 2, .totalBytes = 6'000'000});
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "/DCIM/100APPLE", .size = 3'000'000, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o2", .name = "IMG_0002.JPG", .parentPath = "/DCIM/100APPLE", .size = 3'000'000, .date = "2024-03-15T09:31:00"}});
    // An empty mount point stays when the drive goes.
    const tarvane::test::UnpluggedDrive unplugged = tarvane::test::unpluggedDrive(temp.path());
    ASSERT_FALSE(unplugged.fstab.isEmpty());
    const QString drive = unplugged.mountPoint;
    // The mounts are the system's own, but the fstab is the fixture's. It names a drive that no
    // mount matches, which is how a destination below its mount point is known to be on an
    // unplugged drive and not on the disk underneath.
    transfers.drives().setSources({.mountInfo = u"/proc/self/mountinfo"_s, .fstab = unplugged.fstab});
    await(controller->refreshDevices());

    struct Case {
        const char *what;
        QString destination;
        // std::nullopt leaves the folder on the temporary folder's own disk. An empty text still
        // mounts a small disk, only without further options.
        std::optional<QString> smallDisk; // tmpfs mount options for the destination
        bool heldByAnotherRun;
        std::optional<QString> problem; // how the problem starts
    };
    const Case cases[] = {
        {"a new folder on a mounted disk", temp.filePath(u"new/Pictures"_s), std::nullopt, false, std::nullopt},
        // Each small disk is a folder of its own: a folder seen on a drive needs that drive from then on.
        {"what is new does not fit", temp.filePath(u"full"_s), u""_s, false, u"Not enough space in %1: "_s.arg(temp.filePath(u"full"_s))},
        {"a drive that can only be read", temp.filePath(u"read-only"_s), u",ro"_s, false,
         u"%1 is on a drive that can only be read."_s.arg(temp.filePath(u"read-only"_s))},
        {"another transfer holds the folder", destination(), std::nullopt, true, anotherTransferText()},
        {"its drive is not connected", drive + u"/Photos"_s, std::nullopt, false, u"The drive for %1/Photos is not connected."_s.arg(drive)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<test::SmallFileSystem> small;
        if (c.smallDisk) {
            // A mount point has to exist before anything can be mounted on it. The rows without a
            // small disk skip this, so that the check can show it creates no folder.
            ASSERT_TRUE(QDir().mkpath(c.destination));
            small.emplace(c.destination, u"1m"_s, *c.smallDisk);
            if (!small->mounted())
                GTEST_SKIP() << small->failure().toStdString();
        }
        // Lives for one row only: it is let go at the end of the pass, so the folder is free for
        // the rows and checks that follow.
        std::optional<tarvane::test::HeldFolder> held;
        if (c.heldByAnotherRun) {
            held.emplace(c.destination);
            ASSERT_TRUE(held->held());
        }
        await(controller->updateSettings(controller->settings().copyWith({.destination = c.destination})));
        // What the screen finds by itself every few seconds, or as drives come and go, the question finds at once.
        EXPECT_EQ(await(controller->checkBeforeStart()), !c.problem);
        if (!c.problem) {
            EXPECT_TRUE(controller->canStart());
            EXPECT_FALSE(controller->startProblem()) << controller->startProblem()->toStdString();
            // The folder and its parent "new" do not exist yet. The check must judge the disk they
            // would be on without creating them.
            EXPECT_FALSE(QFileInfo::exists(c.destination)) << "made only by a run";
        } else {
            EXPECT_FALSE(controller->canStart());
            EXPECT_TRUE(controller->startProblem().value_or(QString()).startsWith(*c.problem))
                << controller->startProblem().value_or(u"none"_s).toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(drive + u"/Photos"_s)) << "no folder below the empty mount point";

    // A folder taken after the screen looked: the look right before the question knows it, and knows it free again.
    await(controller->updateSettings(controller->settings().copyWith({.destination = destination()})));
    ASSERT_TRUE(await(controller->checkBeforeStart()));
    // Taken after a check that succeeded, so the settings and the controller's last look both
    // still say the folder is free; only a fresh look can find the holder.
    std::optional<tarvane::test::HeldFolder> taken(std::in_place, destination());
    ASSERT_TRUE(taken->held());
    EXPECT_FALSE(await(controller->checkBeforeStart()));
    EXPECT_EQ(controller->startProblem(), anotherTransferText());
    // Lets the folder go. The check after it shows that the problem is not remembered from the
    // look before.
    taken.reset();
    EXPECT_TRUE(await(controller->checkBeforeStart()));
}

// The backup folder is looked at with the destination: its free space, whether it can take the run (named as the
// backup's), and the count looks in both. Start is off while it cannot; the look right before the question sees it
// fill up.
TEST_F(TransferControllerTest, theBackupFolderIsLookedAtWithTheDestinationAndStartIsOffWhileItCannotTakeTheRun)
{
    controller->setSurveysDestination(true);
    connectPhone({.photos = 2, .totalBytes = 6'000'000});
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "/DCIM/100APPLE", .size = 3'000'000, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o2", .name = "IMG_0002.JPG", .parentPath = "/DCIM/100APPLE", .size = 3'000'000, .date = "2024-03-15T09:31:00"}});
    // An earlier run placed the first in the destination, but no backup holds it.
    ASSERT_TRUE(QDir().mkpath(destination() + u"/2024"_s));
    QFile placed(destination() + u"/2024/IMG_0001.JPG"_s);
    ASSERT_TRUE(placed.open(QIODevice::WriteOnly));
    // As many bytes as the listing gives for o1; together with the name and the date set below,
    // that makes it count as already there.
    placed.write(QByteArray(3'000'000, 'x'));
    ASSERT_TRUE(placed.flush());
    ASSERT_TRUE(placed.setFileTime(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 12)), QFileDevice::FileModificationTime));
    placed.close();
    // An empty mount point stays when the drive goes.
    const tarvane::test::UnpluggedDrive unplugged = tarvane::test::unpluggedDrive(temp.path());
    ASSERT_FALSE(unplugged.fstab.isEmpty());
    const QString drive = unplugged.mountPoint;
    transfers.drives().setSources({.mountInfo = u"/proc/self/mountinfo"_s, .fstab = unplugged.fstab});
    await(controller->updateSettings(controller->settings().copyWith({.destination = destination(), .layout = FolderLayout::year})));
    await(controller->refreshDevices());
    ASSERT_TRUE(waitUntil([&] { return controller->newFiles().has_value(); }));
    // This is the starting point for the rows: IMG_0001 is in the destination, IMG_0002 is not.
    // With a backup folder the same files will give 2, and without it 1 again.
    ASSERT_EQ(controller->newFiles(), 1) << "without a backup only the second is new";

    struct Case {
        const char *what;
        QString backup;
        std::optional<QString> smallDisk; // tmpfs mount options for the backup folder
        bool heldByAnotherRun;
        std::optional<QString> problem; // how startProblem() starts
    };
    const QString small = temp.filePath(u"small"_s);
    // The three rows after the first compare paths: the backup may not be the destination, lie
    // inside it or hold it. Those problems are about both folders and have wording of their own;
    // problems of the backup folder alone repeat the destination's text after "Backup folder: ".
    const Case cases[] = {
        {"a folder of its own", temp.filePath(u"Backup"_s), std::nullopt, false, std::nullopt},
        {"the destination itself", destination(), std::nullopt, false, u"The backup folder is the destination folder."_s},
        {"inside the destination", destination() + u"/backup"_s, std::nullopt, false,
         u"The backup folder is inside the destination folder."_s},
        {"holding the destination", temp.path(), std::nullopt, false, u"The backup folder holds the destination folder."_s},
        {"its drive is not connected", drive + u"/Backup"_s, std::nullopt, false,
         u"Backup folder: The drive for %1/Backup is not connected."_s.arg(drive)},
        {"another transfer holds it", temp.filePath(u"Held"_s), std::nullopt, true, u"Backup folder: "_s + anotherTransferText()},
        {"a drive that can only be read", temp.filePath(u"read-only"_s), u",ro"_s, false,
         u"Backup folder: %1 is on a drive that can only be read."_s.arg(temp.filePath(u"read-only"_s))},
        {"what is new does not fit", small, u""_s, false, u"Backup folder: Not enough space in %1: "_s.arg(small)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<test::SmallFileSystem> disk;
        if (c.smallDisk) {
            ASSERT_TRUE(QDir().mkpath(c.backup));
            disk.emplace(c.backup, u"1m"_s, *c.smallDisk);
            if (!disk->mounted())
                GTEST_SKIP() << disk->failure().toStdString();
        }
        std::optional<tarvane::test::HeldFolder> held;
        if (c.heldByAnotherRun) {
            held.emplace(c.backup);
            ASSERT_TRUE(held->held());
        }
        // Only the backup changes from row to row. The destination stays the good one, so whatever
        // turns Start off comes from the backup folder.
        await(controller->updateSettings(controller->settings().copyWith({.backup = c.backup})));
        EXPECT_EQ(await(controller->checkBeforeStart()), !c.problem);
        EXPECT_EQ(controller->canStart(), !c.problem);
        // A problem of the backup must not be reported as the destination's, and the destination's
        // free space has to stay known beside it.
        EXPECT_FALSE(controller->destinationProblem()) << "the destination is fine";
        EXPECT_TRUE(controller->destinationFree().has_value());
        if (!c.problem) {
            EXPECT_FALSE(controller->startProblem()) << controller->startProblem()->toStdString();
            EXPECT_GT(controller->backupFree().value_or(0), 0);
            // IMG_0001 is in the destination but not in the empty backup, so it joins IMG_0002: 2
            // new, 0 already there.
            EXPECT_EQ(controller->newFiles(), 2) << "a file counts as there only when both folders hold it";
            EXPECT_EQ(controller->filesAlreadyThere(), 0);
            EXPECT_FALSE(QFileInfo::exists(c.backup)) << "made only by a run";
        } else {
            EXPECT_TRUE(controller->startProblem().value_or(QString()).startsWith(*c.problem))
                << controller->startProblem().value_or(u"none"_s).toStdString();
            // With the destination in order, the problem that keeps Start off is the backup's own,
            // word for word.
            EXPECT_EQ(controller->backupProblem(), controller->startProblem());
        }
    }
    EXPECT_FALSE(QFileInfo::exists(drive + u"/Backup"_s)) << "no folder below the empty mount point";

    // Turned off, nothing of it is left against a run, and the count is the destination's alone again.
    await(controller->turnOffBackup());
    EXPECT_FALSE(controller->settings().backup());
    ASSERT_TRUE(await(controller->checkBeforeStart()));
    EXPECT_FALSE(controller->backupFree());
    EXPECT_EQ(controller->newFiles(), 1);

    // A backup disk that fills after the count: the look right before the question knows the run no longer fits.
    const QString filling = temp.filePath(u"filling"_s);
    ASSERT_TRUE(QDir().mkpath(filling));
    // 8 MiB are 8,388,608 bytes, so the 6,000,000 bytes the backup lacks fit. The 4,000,000
    // written below leave less than 4,400,000, and then they do not.
    test::SmallFileSystem disk(filling, u"8m"_s);
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    await(controller->updateSettings(controller->settings().copyWith({.backup = filling})));
    ASSERT_TRUE(await(controller->checkBeforeStart()));
    QFile hog(filling + u"/hog"_s);
    ASSERT_TRUE(hog.open(QIODevice::WriteOnly));
    hog.write(QByteArray(4'000'000, 'x'));
    // Closing writes out what QFile still buffers, so the space is really used up before the next
    // check looks at it.
    hog.close();
    EXPECT_FALSE(await(controller->checkBeforeStart()));
    EXPECT_TRUE(controller->startProblem().value_or(QString()).startsWith(u"Backup folder: Not enough space in %1: "_s.arg(filling)))
        << controller->startProblem().value_or(u"none"_s).toStdString();
    // Removing the file gives the space back, and the next check has to allow the run again
    // without any change to the settings.
    ASSERT_TRUE(QFile::remove(filling + u"/hog"_s));
    EXPECT_TRUE(await(controller->checkBeforeStart()));
}

// The folder dialog chooses the backup folder as it does the destination, starting at the current one.
TEST_F(TransferControllerTest, pickBackupStoresTheChosenFolderAndACancelledDialogChangesNothing)
{
    // A cancelled dialog comes first, while no backup is set, so the case without a start folder
    // can be checked before a choice creates one.
    picker->answer = std::nullopt;
    await(controller->pickBackup());
    ASSERT_TRUE(picker->askedWithStart.has_value());
    EXPECT_EQ(*picker->askedWithStart, std::nullopt) << "no backup folder yet to start in";
    EXPECT_FALSE(controller->settings().backup());

    picker->answer = u"/media/anna/Backup"_s;
    await(controller->pickBackup());
    EXPECT_EQ(controller->settings().backup(), u"/media/anna/Backup"_s);
    EXPECT_EQ(await(SettingsService(temp.filePath(u"settings.ini"_s)).load()).backup(), u"/media/anna/Backup"_s);

    picker->answer = std::nullopt;
    await(controller->pickBackup());
    EXPECT_EQ(*picker->askedWithStart, u"/media/anna/Backup"_s) << "the dialog starts in the current backup folder";
    EXPECT_EQ(controller->settings().backup(), u"/media/anna/Backup"_s) << "a cancelled dialog keeps it";
}

// Right after an import there is nothing to copy: Start is off in copy-only mode, while a move still has originals
// to delete.
TEST_F(TransferControllerTest, nothingNewIsToldAndACopyOfNothingIsNotOffered)
{
    controller->setSurveysDestination(true);
    connectPhone({.photos = 2, .totalBytes = 12});
    // The second file has no date at all, so the folder it belongs in cannot be derived from the
    // listing.
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "/DCIM/100APPLE", .size = 6, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o2", .name = "IMG_0002.JPG", .parentPath = "/DCIM/100APPLE", .size = 6}}); // undated
    // Taken from the rig's survey tools, as the controller's are, so that the folder made below
    // and the one the survey looks in go by the same source for the day.
    const QDate today = surveyTools().today();
    const auto place = [&](const QString &folder, const QString &name, const QDateTime &modified) {
        ASSERT_TRUE(QDir().mkpath(destination() + u'/' + folder));
        QFile file(destination() + u'/' + folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abcdef");
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    place(u"2024"_s, u"IMG_0001.JPG"_s, QDateTime(QDate(2024, 3, 15), QTime(9, 30, 12)));
    // A file the phone gives no date for was filed under today's year; any time will do.
    place(QString::number(today.year()), u"IMG_0002.JPG"_s, QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
    await(controller->updateSettings(controller->settings().copyWith({.destination = destination(), .layout = FolderLayout::year, .copyOnly = true})));
    await(controller->refreshDevices());

    ASSERT_TRUE(waitUntil([&] { return controller->newFiles().has_value(); }));
    // Both files are found, the undated one by name and size alone, as its date of 2020 matches
    // nothing. In copy-only mode that leaves no work, hence no Start.
    EXPECT_EQ(controller->newFiles(), 0);
    EXPECT_EQ(controller->filesAlreadyThere(), 2);
    EXPECT_TRUE(controller->nothingNew());
    EXPECT_FALSE(controller->canStart());
    EXPECT_FALSE(controller->startProblem()) << "nothing new is not a problem";

    // A move of groups already there deletes their originals, but only when the user chooses them: by default
    // only new groups are chosen.
    await(controller->updateSettings(controller->settings().copyWith({.copyOnly = false})));
    // Changing the mode can start another count, so the wait is for both: what is already there is
    // known and no count is running.
    ASSERT_TRUE(waitUntil([&] { return controller->choice().thereKnown() && !controller->countingNewFiles(); }));
    EXPECT_TRUE(controller->nothingChosen());
    EXPECT_FALSE(controller->canStart());
    controller->chooseAllGroups();
    ASSERT_TRUE(waitUntil([&] { return controller->canStart(); }));
    // The same two files are still in the destination, but with copyOnly off there are originals
    // to delete, so it is no longer a run without work.
    EXPECT_FALSE(controller->nothingNew());
}

TEST_F(TransferControllerTest, aBurstOfDeviceEventsStartsOneSearchAndARemovalMakesThePhoneGo)
{
    // Held in a local for the whole test, so the controller keeps receiving device events until
    // the end of it.
    const auto subscription = follow(*controller);
    await(controller->refreshDevices());
    ASSERT_EQ(controller->deviceStatus(), DeviceStatus::noDevice);
    // Events are announced only once the host has a listener for them; before that there would be
    // nobody to send them to.
    ASSERT_TRUE(waitUntil([&] { return host.hasDeviceEventListener(); }));
    host.announceMonitor(protocol::device_event::kSourceUdev);
    ASSERT_TRUE(waitUntil([&] { return controller->hotplugSource() == HotplugSource::udev; }));
    seen.clear();

    // An iPhone comes up as several devices, each announced.
    connectPhone();
    const int scans = host.callCount(protocol::method::kScanMedia);
    const protocol::HotplugEvent plugged{.vendor = "05ac", .product = "12a8", .port = "usb:001,007"};
    for (int i = 0; i < 4; ++i)
        host.announce(plugged);
    ASSERT_TRUE(waitUntil([&] { return controller->deviceStatus() == DeviceStatus::ready; }));
    // Three times the 50 ms of settling, 150 ms. A second search set off by the same burst would
    // have begun by then and would raise the scan count.
    QTest::qWait(static_cast<int>(3 * kShortIntervals.devices.eventSettle.count())); // time for any further search to begin
    EXPECT_EQ(host.callCount(protocol::method::kScanMedia), scans + 1);
    EXPECT_EQ(seen, (std::vector<Seen>{{u"ready"_s, u"idle"_s, false}})) << "found quietly, without a search shown";
    EXPECT_EQ(debugLines.filter(u"Device event: added port=usb:001,007"_s).size(), 4);

    // The device list is emptied before the removals are announced. The event only prompts a look;
    // what that look finds decides the status.
    host.setDevices({});
    host.announce({.kind = protocol::HotplugEvent::Kind::removed, .port = "usb:001,007"});
    host.announce({.kind = protocol::HotplugEvent::Kind::removed, .port = "usb:001,007"});
    ASSERT_TRUE(waitUntil([&] { return controller->deviceStatus() == DeviceStatus::noDevice; }));
    EXPECT_EQ(controller->device(), std::nullopt);
    EXPECT_FALSE(controller->canStart());
}

TEST_F(TransferControllerTest, aDeviceEventDuringASearchIsLookedIntoOnceTheSearchIsOver)
{
    const auto subscription = follow(*controller);
    ASSERT_TRUE(waitUntil([&] { return host.hasDeviceEventListener(); }));
    // The search lists the devices just before the phone comes up.
    std::unique_ptr<engine::MethodResult> heldListing;
    // Keeps the reply instead of sending it, which freezes the search between asking for the
    // devices and learning of them.
    host.handle(protocol::method::kListDevices,
                [&](const engine::MethodCall &, std::unique_ptr<engine::MethodResult> result) { heldListing = std::move(result); });
    auto search = controller->refreshDevices();
    ASSERT_TRUE(waitUntil([&] { return heldListing != nullptr; }));
    host.announce({.vendor = "05ac", .product = "12a8", .port = "usb:001,007"});
    // 100 ms, twice the settling time, so the event's own look falls due while the search still
    // waits for its reply. It must be put off, not lost.
    QTest::qWait(static_cast<int>(2 * kShortIntervals.devices.eventSettle.count())); // the events settle meanwhile
    connectPhone();
    // Answers with the list as it was before the phone came up. The search goes by that reply and
    // ends in noDevice, although the phone is there by now.
    heldListing->success(protocol::deviceList({}));
    await(std::move(search));
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::noDevice);

    // Nothing more is announced or asked for here; the event that came during the search has to
    // bring the second look by itself.
    ASSERT_TRUE(waitUntil([&] { return controller->deviceStatus() == DeviceStatus::ready; }));
    EXPECT_EQ(controller->device()->friendlyName(), u"Anna's iPhone"_s);
}

TEST_F(TransferControllerTest, aLockedPhoneIsLookedAtAgainQuietlyWhileTheHomeScreenShowsAndTurnsReadyByItself)
{
    const struct {
        const char *what;
        std::int32_t status;
        DeviceStatus shown;
    } cases[] = {
        {"locked: opening it is refused", protocol::kScanAccessDenied, DeviceStatus::accessDenied},
        {"untrusted: no storage, or only the placeholder", protocol::kScanNoStorage, DeviceStatus::noStorage},
        {"locked: its storage shows nothing", protocol::kScanEmptyStorage, DeviceStatus::emptyStorage},
    };
    const auto scans = [&] { return host.callCount(protocol::method::kScanMedia); };
    for (const auto &c : cases) {
        // Hidden before the phone is scripted as locked, so no repeated look runs during the setup
        // and each look counted later comes from showing the screen again.
        controller->setHomeScreenShown(false);
        connectPhone({.status = c.status});
        await(controller->refreshDevices());
        ASSERT_EQ(controller->deviceStatus(), c.shown) << c.what;
        ASSERT_TRUE(controller->deviceStatus().isLocked()) << c.what;
        seen.clear();
        debugLines.clear();

        // Looked at again once the home screen shows (the host answers that look as locked still), then unlocked.
        const int before = scans();
        controller->setHomeScreenShown(true);
        // Waits for a scan made while the phone is still locked. Unlocking it sooner could let the
        // first look find it ready, and the locked look would go untested.
        ASSERT_TRUE(waitUntil([&] { return scans() >= before + 1; })) << c.what;
        connectPhone();

        // Ready by itself; the look that found it locked still changed nothing anyone sees, and no "searching"
        // was shown on the way.
        ASSERT_TRUE(waitUntil([&] { return controller->deviceStatus() == DeviceStatus::ready; })) << c.what;
        // At least two scans: the one that found it locked and the one that found it ready. More
        // are allowed, as further locked looks may fit in between.
        EXPECT_GE(scans(), before + 2) << c.what;
        EXPECT_EQ(seen, (std::vector<Seen>{{u"ready"_s, u"idle"_s, false}})) << c.what;
        // A single line for several looks: those that find the phone locked as before write
        // nothing, only the change to ready does. Its items=3 is 2 photos + 1 video.
        ASSERT_EQ(debugLines.size(), 1) << c.what;
        EXPECT_TRUE(debugLines.front().startsWith(u"Device refresh: DeviceStatus.ready device=Anna's iPhone items=3"_s)) << c.what;
    }
}

TEST_F(TransferControllerTest, noPhoneIsLookedAtAgainWhileHiddenOrHeldByAnotherProgram)
{
    const auto scans = [&] { return host.callCount(protocol::method::kScanMedia); };
    // Twice the time between looks: one would have started meanwhile.
    const auto quietFor = [&](const char *what) {
        const int before = scans();
        QTest::qWait(static_cast<int>(2 * kShortIntervals.devices.lockedLook.count()));
        EXPECT_EQ(scans(), before) << what;
    };

    connectPhone({.status = protocol::kScanNoStorage});
    await(controller->refreshDevices());
    controller->setHomeScreenShown(true);
    // Shown and hidden again at once: showing the screen may already have a look due, and hiding
    // it has to call that off too.
    controller->setHomeScreenShown(false);
    quietFor("locked, with the home screen hidden");

    // Busy is not locked: opening the phone again and again would only fight its holder for it.
    connectPhone({.status = protocol::kScanBusy, .holder = protocol::WpdHolder{"process", "gphoto2", 4242, ""}});
    await(controller->refreshDevices());
    ASSERT_EQ(controller->deviceStatus(), DeviceStatus::busy);
    // The screen shows and the controller is idle, so the busy status is the only thing that can
    // keep the looks from being repeated.
    controller->setHomeScreenShown(true);
    quietFor("held by another program");
}

TEST_F(TransferControllerTest, aRunFromTheWindowTakesExactlyTheChosenGroupsAndHasTheDeviceToItself)
{
    controller->setSurveysDestination(true);
    host.serveDevice(FakeWpdHost::iPhone("dev-1", "Anna's iPhone"),
                     {{"o1", {.bytes = "still"}}, {"o2", {.bytes = "movie"}}, {"o3", {.bytes = "there"}},
                      {"o4", {.bytes = "left"}}, {"o5", {.bytes = "taken"}}});
    host.setScan({.photos = 4, .videos = 1, .totalBytes = 25});
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.HEIC", .parentPath = "/DCIM/100APPLE", .size = 5, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o2", .name = "IMG_0001.MOV", .parentPath = "/DCIM/100APPLE", .size = 5, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o3", .name = "IMG_0003.JPG", .parentPath = "/DCIM/100APPLE", .size = 5, .date = "2024-03-16T10:00:00"},
                   {.objectId = "o4", .name = "IMG_0004.JPG", .parentPath = "/DCIM/100APPLE", .size = 4, .date = "2024-03-17T10:00:00"},
                   {.objectId = "o5", .name = "IMG_0005.JPG", .parentPath = "/DCIM/100APPLE", .size = 5, .date = "2024-03-18T10:00:00"}});
    // IMG_0003 was imported before.
    ASSERT_TRUE(QDir().mkpath(destination() + u"/2024"_s));
    {
        QFile there(destination() + u"/2024/IMG_0003.JPG"_s);
        ASSERT_TRUE(there.open(QIODevice::WriteOnly));
        there.write("there");
        there.close();
        // Opened a second time to set the date: the first close has written the bytes, so no later
        // write can replace the modification time.
        ASSERT_TRUE(there.open(QIODevice::ReadWrite));
        ASSERT_TRUE(there.setFileTime(QDateTime(QDate(2024, 3, 16), QTime(10, 0)), QFileDevice::FileModificationTime));
    }
    await(controller->updateSettings(controller->settings().copyWith({.destination = destination(), .layout = FolderLayout::year, .copyOnly = true})));
    await(controller->refreshDevices());
    ASSERT_TRUE(waitUntil([&] { return controller->choice().thereKnown() && !controller->countingNewFiles(); }));

    const GroupChoice &choice = controller->choice();
    // Finds a group by its key, so the test does not depend on the order the groups are listed in.
    // A key that is not found is reported as a failure, and 0 keeps the test running.
    const auto positionOf = [&](const QString &key) {
        for (std::size_t unit = 0; unit < choice.size(); ++unit) {
            if (GroupChoice::groupKey(choice.units()[unit]) == key)
                return unit;
        }
        ADD_FAILURE() << "no group " << key.toStdString();
        return std::size_t(0);
    };
    ASSERT_EQ(choice.size(), 4u) << "the live photo is one group";
    EXPECT_TRUE(debugLines.contains(u"Destination count: 4 new, 1 already there, 4 groups"_s)) << debugLines.join(u'\n').toStdString();
    EXPECT_TRUE(choice.isThere(positionOf(u"o3"_s)));
    EXPECT_FALSE(choice.isChosen(positionOf(u"o3"_s))) << "only new groups are chosen at first";
    // The chosen groups are the live photo (5 + 5 bytes), o4 (4) and o5 (5): 3 groups, 4 files, 19
    // bytes. The group of o3 is there already and adds nothing.
    EXPECT_EQ(choice.totals(), (GroupChoice::Totals{.groups = 3, .newGroups = 3, .files = 4, .bytes = 19}));

    controller->chooseGroups({positionOf(u"o4"_s)}, false);
    // Taking out o4 removes one group, one file and 4 bytes: 19 - 4 = 15.
    EXPECT_EQ(controller->choice().totals(), (GroupChoice::Totals{.groups = 2, .newGroups = 2, .files = 3, .bytes = 15}));
    ASSERT_TRUE(waitUntil([&] { return controller->canStart(); }));

    // Previews the screen asked for are still on their way when Start is pressed.
    std::vector<std::unique_ptr<engine::MethodResult>> heldPreviews;
    host.handle(protocol::method::kGetPreview, [&](const engine::MethodCall &, std::unique_ptr<engine::MethodResult> result) {
        heldPreviews.push_back(std::move(result));
    });
    controller->previews().want({u"o1"_s, u"o3"_s, u"o4"_s, u"o5"_s});
    // Four previews are wanted, but the cache sends only kAtATime requests at once. Waiting for
    // exactly that many means they are all open when Start is pressed.
    ASSERT_TRUE(waitUntil([&] { return heldPreviews.size() == PreviewCache::kAtATime; }));
    auto transfer = controller->startTransfer();
    // Gives the run a turn of the event loop in which it could go ahead too early; without it the
    // count below would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.callCount(protocol::method::kEnumerateMedia), 1) << "the run lists nothing while previews are under way";
    for (const auto &held : heldPreviews)
        held->success(EncodableMap{{"status", "none"}});
    await(std::move(transfer));

    EXPECT_EQ(controller->state().phase(), TransferPhase::done);
    // The ids in the order they were copied. o3 was there already and o4 was taken out, and
    // neither may be asked for.
    EXPECT_EQ(host.objectIdsOf(protocol::method::kCopyObject), (std::vector<std::string>{"o1", "o2", "o5"}));
    const std::vector<engine::MethodCall> &calls = host.calls();
    // Searching from the back finds the last listing, the one the run made. The reverse range
    // before it holds the calls that came later, and no preview request may be among them.
    const auto listed = std::find_if(calls.rbegin(), calls.rend(), [](const engine::MethodCall &call) {
        return call.method == protocol::method::kEnumerateMedia;
    });
    EXPECT_TRUE(std::none_of(calls.rbegin(), listed, [](const engine::MethodCall &call) {
        return call.method == protocol::method::kGetPreview;
    })) << "no preview is asked while the run has the device";
    EXPECT_FALSE(controller->previews().paused()) << "the summary may show pictures again";
    EXPECT_TRUE(QFile::exists(destination() + u"/2024/IMG_0005.JPG"_s));
    EXPECT_FALSE(QFile::exists(destination() + u"/2024/IMG_0004.JPG"_s));
}

TEST_F(TransferControllerTest, theSpaceCheckIsOfTheChosenGroups)
{
    controller->setSurveysDestination(true);
    const QString small = destination();
    ASSERT_TRUE(QDir().mkpath(small));
    // 4 MiB are 4,194,304 bytes: less than the 5,000,000 of both photos, but enough for the
    // 2,000,000 of the smaller one alone.
    test::SmallFileSystem disk(small, u"4m"_s);
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    connectPhone({.photos = 2, .totalBytes = 5'000'000});
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "/DCIM/100APPLE", .size = 3'000'000, .date = "2024-03-15T09:30:12"},
                   {.objectId = "o2", .name = "IMG_0002.JPG", .parentPath = "/DCIM/100APPLE", .size = 2'000'000, .date = "2024-03-16T09:30:12"}});
    await(controller->updateSettings(controller->settings().copyWith({.destination = small, .copyOnly = true})));
    await(controller->refreshDevices());
    ASSERT_TRUE(waitUntil([&] { return controller->choice().thereKnown() && !controller->countingNewFiles(); }));
    EXPECT_TRUE(controller->startProblem().value_or(QString()).startsWith(u"Not enough space in "_s))
        << controller->startProblem().value_or(u"none"_s).toStdString();
    EXPECT_FALSE(controller->canStart());

    const GroupChoice &choice = controller->choice();
    // The order of the groups is not assumed: with two of them, the one that is not o1 must be o2,
    // so looking at the first is enough to find the 3,000,000-byte photo.
    const std::size_t larger = GroupChoice::groupKey(choice.units()[0]) == u"o1"_s ? 0 : 1;
    controller->chooseGroups({larger}, false);
    // The disk and the settings have not changed; leaving out the larger photo alone has to clear
    // the space problem and bring Start back.
    ASSERT_TRUE(waitUntil([&] { return controller->canStart(); })) << controller->startProblem().value_or(u"none"_s).toStdString();
    EXPECT_TRUE(await(controller->checkBeforeStart())) << "the look before the question agrees";

    controller->chooseNoGroups();
    // An empty choice would fit on the disk, so what turns Start off here is that nothing is
    // chosen, not the space.
    EXPECT_TRUE(controller->nothingChosen());
    EXPECT_FALSE(controller->canStart());
}
