/*
 * Drives the command-line run end to end over a scripted phone host and checks what a calling
 * script could observe: the lines written, the exit code asked for and the files left behind. The
 * fixture parses the arguments, builds a controller over the rig's services and attaches a
 * CommandLineRun whose output callbacks only record; it then loads the settings and, if the run
 * accepts them, makes the first search. Most tests loop over a table of cases inside one fixture,
 * so the host, the temporary folder and the recorded output carry over from row to row. Each loop
 * therefore resets what its assertions read, or compares host call counts with a baseline taken
 * before the start. An exit may be asked for after the start returns, so tests wait for a recorded
 * code before judging the outcome.
 */
#include "app/command_line_run.h"
#include "app/controllers/transfer_controller.h"
#include "app/run_settings_service.h"
#include "app/services/destination_check.h"
#include "app/services/device_service.h"
#include "app/services/drive_check.h"
#include "app/services/directory_picker.h"
#include "app/services/log_service.h"
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "app/signal_stop.h"
#include "app/views/close_guard.h"
#include "app/views/tarvane_app.h"
#include "support/async_test.h"
#include "support/folder_fixtures.h"
#include "support/small_file_system.h"
#include "tests/app/support/fake_wpd_host.h"
#include "tests/app/support/service_rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <optional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tarvane;
using namespace tarvane::app;
using namespace Qt::StringLiterals;
using test::await;
using test::FakeWpdHost;
using test::waitUntil;

namespace {

// Answers a request for a folder with nothing chosen, so a destination can only come from the
// arguments or the stored settings.
class NoPicker : public DirectoryPicker
{
public:
    QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString>) override { co_return std::nullopt; }
};

// How the program is seen: without a window (offscreen) unless a test says otherwise, and with the window's
// move question when a test gives one.
struct Seen {
    // Replaces whatever parsing the arguments decided about the window.
    bool withoutWindow = true;
    // Left empty, no question is installed on the run at all.
    std::function<void()> moveQuestion{};
};

// The real controller and services over a scripted host; the command line of the run is given per test,
// and what the run writes and the exit code it asks for are recorded.
class CommandLineRunTest : public ::testing::Test, protected test::ServiceRig
{
protected:
    // As the module starts: the settings loaded and looked at, then the first search, unless the run refused them.
    void start(std::vector<std::string> arguments, const Seen &seen = {})
    {
        auto options = parseCommandLine(arguments);
        // Set before the settings service and the run are given the options, so both work from the
        // same value.
        options.withoutWindow = seen.withoutWindow;
        controller = std::make_unique<TransferController>(
            devices, transfers, surveyTools(), std::make_unique<RunSettingsService>(options, store()),
            std::make_unique<NoPicker>(), [](const QString &) {});
        // The exit callback records the code instead of ending the process, which lets a test go
        // on to inspect state and even ask for a second stop.
        run = std::make_unique<CommandLineRun>(*controller, options,
                                               CommandLineRun::Output{
                                                   .exit = [this](int code) { exitCodes.push_back(code); },
                                                   .error = [this](const QString &line) { errors << line; },
                                                   .info = [this](const QString &line) { infos << line; },
                                               });
        // Installed before the settings are loaded and the phone is searched, so it is in place
        // whenever the run comes to ask.
        if (seen.moveQuestion)
            run->setMoveQuestion(seen.moveQuestion);
        // The settings have to be loaded before acceptSettings can judge them. When it returns
        // false no search is made, which the test of unreadable settings observes as an unchanged
        // listDevices count.
        await(controller->init());
        if (run->acceptSettings())
            await(controller->refreshDevices());
    }

    // The same path for each start within a test, so whatever one row leaves in the store is there
    // for the next unless the test removes it.
    QString store() const { return temp.filePath(u"settings.ini"_s); }

    // Only a path: nothing here creates the folder, so a file found in it later shows that the run
    // made it.
    QString destination() const { return temp.filePath(u"Pictures"_s); }

    // Declared before the controller and the run, so the folder is removed only after both are
    // destroyed.
    QTemporaryDir temp;
    std::unique_ptr<TransferController> controller;
    // Declared after the controller it is built on, so at the end of a test it is destroyed first.
    std::unique_ptr<CommandLineRun> run;
    // A list, not a single number: comparing it with a one-element vector also proves that the
    // exit was asked for exactly once.
    std::vector<int> exitCodes;
    QStringList errors;
    QStringList infos;
};

} // namespace

// Each row scripts one state of the phone; the run must end with status 2 and write the expected
// reason and nothing else to the error output.
TEST_F(CommandLineRunTest, whenTheFirstSearchLeavesNothingToStartTheReasonIsWrittenAndTheExitCodeIs2)
{
    struct Case {
        const char *name;
        // Scripts the host for the row, on top of the empty device list set before it is called.
        std::function<void(FakeWpdHost &)> phone;
        bool withDestination;
        QString reason;
        QString then{}; // a second line, after the reason
    };
    const std::vector<Case> cases = {
        {"no device", [](FakeWpdHost &) {}, true, u"No iPhone/iPad found"_s},
        {"locked",
         [](FakeWpdHost &host) {
             host.setDevices({FakeWpdHost::iPhone()});
             host.setScan({.status = protocol::kScanAccessDenied});
         },
         true, u"Unlock your iPhone and tap Trust on it."_s},
        {"no storage",
         [](FakeWpdHost &host) {
             host.setDevices({FakeWpdHost::iPhone()});
             host.setScan({.status = protocol::kScanNoStorage});
         },
         true, u"Unlock your iPhone and tap Trust on it."_s},
        {"listing fails",
         [](FakeWpdHost &host) { host.answer("listDevices", FakeWpdHost::Answer::error("wpd_error", "Enumerate devices failed (HRESULT 0x80004005)")); },
         true, u"Device error: Enumerate devices failed (HRESULT 0x80004005)"_s},
        {"only sidecars",
         [](FakeWpdHost &host) {
             host.setDevices({FakeWpdHost::iPhone()});
             // Three sidecars with no photo or video count as nothing to copy, so the reason names
             // the phone and the run does not start.
             host.setScan({.sidecars = 3});
         },
         true, u"Test iPhone: no photos or videos to copy"_s},
        {"no destination",
         [](FakeWpdHost &host) {
             host.setDevices({FakeWpdHost::iPhone()});
             host.setScan({.photos = 2});
         },
         false, u"No destination folder: choose one in the window, or give --destination DIR"_s},
        // A phone another program holds: who, and for the file manager the command that makes it let go (there
        // is no button without a window), quoted for the shell whatever the mount's name.
        {"the file manager holds it",
         [](FakeWpdHost &host) {
             host.setDevices({FakeWpdHost::iPhone()});
             // The mount name holds a single quote, which would end the shell's quoting early. The
             // expected text closes the quote, adds an escaped one and reopens it: Anna's becomes
             // Anna'\''s inside the quoted address.
             host.setScan({.status = protocol::kScanBusy, .holder = {{"fileManager", "", 0, "gphoto2://Anna's_iPhone/"}}});
         },
         true, u"Your file manager has the iPhone open."_s, u"To release it: gio mount -u 'gphoto2://Anna'\\''s_iPhone/'"_s},
        {"a program holds it",
         [](FakeWpdHost &host) {
             host.setDevices({FakeWpdHost::iPhone()});
             // The holder's name and process number both reach the message: gphoto2 and 4242.
             host.setScan({.status = protocol::kScanBusy, .holder = {{"process", "gphoto2", 4242, ""}}});
         },
         true, u"The iPhone is in use by gphoto2 (process 4242). Close it and try again."_s},
        {"someone unknown holds it",
         [](FakeWpdHost &host) {
             host.setDevices({FakeWpdHost::iPhone()});
             host.setScan({.status = protocol::kScanBusy, .holder = {{"unknown", "", 0, ""}}});
         },
         true, u"Another program is using the iPhone. Close it and try again."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exitCodes.clear();
        errors.clear();
        // Must come before the row's own script: it clears the devices of the preceding row, and
        // the "no device" row relies on this empty list as it stands.
        host.answer("listDevices", FakeWpdHost::Answer::with(engine::EncodableList{}));
        c.phone(host);
        std::vector<std::string> arguments = {"--start", "--exit-when-done"};
        // The row without a destination follows rows that gave one. It passes only if those were
        // not written to the settings store, which this loop never clears.
        if (c.withDestination)
            arguments.insert(arguments.end(), {"--destination", destination().toStdString()});
        start(arguments);
        ASSERT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
        EXPECT_EQ(exitCodes, std::vector<int>{2});
        // The order counts too: the reason comes first, then the release command where the row has
        // one.
        EXPECT_EQ(errors, (c.then.isEmpty() ? QStringList{c.reason} : QStringList{c.reason, c.then}));
        // No baseline is needed here, since no row in this test may list media: the count has to
        // stay at zero through the whole loop.
        EXPECT_EQ(host.callCount("enumerateMedia"), 0) << "no transfer starts";
    }
}

// A backup folder the run could not use keeps it from starting, as a destination would, with the reason on standard
// error: nothing is listed, nothing made.
TEST_F(CommandLineRunTest, aBackupFolderThatCannotBeUsedKeepsTheRunFromStartingWithExit2)
{
    // An empty mount point stays when the drive goes.
    const tarvane::test::UnpluggedDrive unplugged = tarvane::test::unpluggedDrive(temp.path());
    ASSERT_FALSE(unplugged.fstab.isEmpty());
    const QString drive = unplugged.mountPoint;
    // The drive check reads the process's real mount table but the fixture's fstab. It is set
    // once, before the loop, because the transfer service is shared by all the starts.
    transfers.drives().setSources({.mountInfo = u"/proc/self/mountinfo"_s, .fstab = unplugged.fstab});

    struct Case {
        const char *what;
        QString backup;
        // The whole error line expected, since it is compared for equality.
        std::optional<QString> reason; // none: the run goes ahead
        // The row mounts a small read-only file system at the backup path before the start.
        bool readOnly = false;
        // The row holds the backup folder itself for as long as the run lasts.
        bool heldByAnotherRun = false;
    };
    // The destination is the Pictures folder in the temporary folder, so the temporary folder
    // itself is the case of a backup that holds it. The last row uses a sibling folder and must
    // succeed, which shows that the setup shared by the rows can copy a photo and that the
    // refusals come from the backup folder.
    const Case cases[] = {
        {"the destination itself", destination(),
         u"The backup folder is the destination folder. Choose another folder for the backup."_s},
        {"inside the destination", destination() + u"/copy"_s,
         u"The backup folder is inside the destination folder. Choose a folder outside it."_s},
        {"holding the destination", temp.path(), u"The backup folder holds the destination folder. Choose a folder outside it."_s},
        {"its drive is not connected", drive + u"/Backup"_s,
         u"Backup folder: The drive for %1/Backup is not connected."_s.arg(drive)},
        {"a drive that can only be read", temp.filePath(u"read-only"_s),
         u"Backup folder: %1 is on a drive that can only be read. Choose a folder on another drive."_s.arg(temp.filePath(u"read-only"_s)),
         true},
        {"another transfer holds it", temp.filePath(u"Held"_s), u"Backup folder: "_s + anotherTransferText(), false, true},
        {"a folder of its own", temp.filePath(u"Backup"_s), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exitCodes.clear();
        errors.clear();
        QDir(destination()).removeRecursively();
        host.serveDevice(FakeWpdHost::iPhone(), {{"o1", {.bytes = "photo bytes"}}});
        // The total matches the scripted content: "photo bytes" is 11 bytes long, the size also
        // given for the media item.
        host.setScan({.photos = 1, .totalBytes = 11});
        host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "DCIM/100APPLE", .size = 11, .date = "2024-03-09T14:05:07"}});
        // Call counts add up over the rows, so a refusal is proved by no increase from here.
        const int listings = host.callCount("enumerateMedia");
        // Declared outside the condition so that the mount lasts until the end of the row, through
        // the run and its assertions.
        std::optional<test::SmallFileSystem> disk;
        if (c.readOnly) {
            // The folder has to exist before a file system can be mounted on it.
            ASSERT_TRUE(QDir().mkpath(c.backup));
            disk.emplace(c.backup, u"1m"_s, u",ro"_s);
            // Where the mount cannot be made, the skip returns from the whole test, so the rows
            // after this one do not run either.
            if (!disk->mounted())
                GTEST_SKIP() << disk->failure().toStdString();
        }
        // Kept at row scope like the mount, so the folder is still held while the run tries to use
        // it.
        std::optional<tarvane::test::HeldFolder> held;
        if (c.heldByAnotherRun) {
            held.emplace(c.backup);
            ASSERT_TRUE(held->held());
        }

        start({"--start", "--exit-when-done", "--destination", destination().toStdString(), "--backup", c.backup.toStdString()});
        ASSERT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
        if (c.reason) {
            EXPECT_EQ(exitCodes, std::vector<int>{CommandLineRun::kExitCouldNotStart});
            EXPECT_EQ(errors, QStringList{*c.reason});
            EXPECT_EQ(host.callCount("enumerateMedia"), listings) << "no transfer starts";
            EXPECT_FALSE(QFileInfo::exists(destination() + u"/IMG_0001.JPG"_s));
        } else {
            EXPECT_EQ(exitCodes, std::vector<int>{CommandLineRun::kExitDone});
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
            // The counts before it are the destination's: the backup folder's own follow.
            ASSERT_FALSE(infos.isEmpty());
            // One photo without --move gives copied 1 and kept on device 1; its second copy shows
            // only in the backup figures. The lines are not cleared between rows, so the last one
            // is this row's.
            EXPECT_TRUE(infos.last().contains(u"copied 1, already present 0, renamed 0, failed 0, deleted from device 0, kept on device 1, "
                                              u"copied to the backup folder 1, not copied to the backup folder 0"_s))
                << infos.last().toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(drive + u"/Backup"_s)) << "no folder below the empty mount point";
}

// Originals leave the phone only when this run was asked to delete them: --move, or the window's question answered.
// A move mode stored by the window's last choice is not asked; without a window nobody could answer, so the run
// refuses. A stored backup folder is used without a window only when --backup names one.
TEST_F(CommandLineRunTest, aStoredMoveOrBackupFolderIsUsedOnlyWhereThisRunAskedForIt)
{
    const QString storedBackup = temp.filePath(u"Stored backup"_s);
    const QString givenBackup = temp.filePath(u"Given backup"_s);
    const QString moveText = u"Move mode deletes originals: give --move to confirm it, or --copy-only."_s;
    struct Case {
        const char *what;
        // Saved inverted, as the copyOnly setting.
        bool storedMove;
        std::vector<std::string> arguments; // besides --start --destination
        bool withoutWindow;
        std::optional<int> exitCode;  // none: the program stays (the window's question, or no --exit-when-done)
        QStringList errors;
        bool asked;                   // the window's move question was put
        bool moved;                   // an original was deleted from the phone
        std::optional<QString> backup{}; // where the file was also copied
    };
    // Rows that give no backup expect the file in neither backup folder. The rows differ in three
    // things: the stored mode, the options that override it, and whether a window is there to ask.
    const Case cases[] = {
        {"stored move, headless, no --move", true, {"--exit-when-done"}, true, 2, {moveText}, false, false},
        {"stored move, headless, no --move, without --exit-when-done too", true, {}, true, 2, {moveText}, false, false},
        {"stored move, headless, --move", true, {"--exit-when-done", "--move"}, true, 0, {}, false, true},
        {"stored move, headless, --copy-only", true, {"--exit-when-done", "--copy-only"}, true, 0, {}, false, false},
        {"stored copy, headless, --move", false, {"--exit-when-done", "--move"}, true, 0, {}, false, true},
        {"stored move, window, no --move: the question", true, {"--exit-when-done"}, false, std::nullopt, {}, true, false},
        {"stored move, window, --move: no question", true, {"--exit-when-done", "--move"}, false, 0, {}, false, true, storedBackup},
        {"stored backup, headless: not used", false, {"--exit-when-done"}, true, 0, {}, false, false},
        {"stored backup, headless, --backup: the one given", false,
         {"--exit-when-done", "--backup", givenBackup.toStdString()}, true, 0, {}, false, false, givenBackup},
        {"stored backup, window: used", false, {"--exit-when-done"}, false, 0, {}, false, false, storedBackup},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exitCodes.clear();
        errors.clear();
        // Together with removing the folders, this gives each row a fresh start: neither an
        // earlier store nor an earlier copy can satisfy its checks.
        QFile::remove(store());
        for (const QString &folder : {destination(), storedBackup, givenBackup})
            QDir(folder).removeRecursively();
        // Written before the start, because the controller loads the store during init. The backup
        // folder is stored in every row, so whether it is used depends only on the window and on
        // --backup.
        await(SettingsService(store()).save(AppSettings({.copyOnly = !c.storedMove, .backup = storedBackup})));
        host.serveDevice(FakeWpdHost::iPhone(), {{"o1", {.bytes = "photo bytes"}}});
        host.setScan({.photos = 1, .totalBytes = 11});
        host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "DCIM/100APPLE", .size = 11, .date = "2024-03-09T14:05:07"}});
        // Baselines again: listings and deletions by earlier rows remain in the host's counts.
        const int listings = host.callCount("enumerateMedia");
        const int deletions = host.callCount("deleteObject");

        bool asked = false;
        // The flat layout puts the photo directly in the destination, where the checks below look
        // for it.
        std::vector<std::string> arguments = {"--start", "--destination", destination().toStdString(), "--layout", "flat"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        start(arguments, {.withoutWindow = c.withoutWindow, .moveQuestion = [&] { asked = true; }});
        if (c.exitCode) {
            ASSERT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
            EXPECT_EQ(exitCodes, std::vector<int>{*c.exitCode});
        } else {
            // With the question unanswered no exit code will come, so the question itself is the
            // event to wait for.
            ASSERT_TRUE(waitUntil([&] { return asked; }));
            EXPECT_TRUE(exitCodes.empty());
            EXPECT_EQ(controller->state().phase(), TransferPhase::idle) << "nothing starts before the answer";
        }
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(host.callCount("deleteObject") > deletions, c.moved);
        // An empty exit code never equals a number, so the waiting row needs its own clause. Exit
        // 2 and an unanswered question both count as refused; a row with exit 0 must have listed
        // the media and copied the file.
        const bool refused = c.exitCode == CommandLineRun::kExitCouldNotStart || !c.exitCode;
        EXPECT_EQ(host.callCount("enumerateMedia") == listings, refused) << "a refused run lists nothing";
        EXPECT_EQ(QFileInfo::exists(destination() + u"/IMG_0001.JPG"_s), !refused);
        // Both folders are checked in every row: a row naming the given folder also proves that
        // the stored one stayed untouched, and an empty expectation matches neither.
        for (const QString &backup : {storedBackup, givenBackup})
            EXPECT_EQ(QFileInfo::exists(backup + u"/IMG_0001.JPG"_s), c.backup == backup) << backup.toStdString();
        // What the store holds is the user's own, whatever this run laid over it.
        const AppSettings kept = await(SettingsService(store()).load());
        EXPECT_EQ(kept.copyOnly(), !c.storedMove);
        EXPECT_EQ(kept.backup(), storedBackup);
    }
}

// A store that cannot be read (a folder where its file should be) leaves nothing for a run nobody watches to go
// by: it ends with status 2 and the store's path, before any search. The window goes on with the first-run settings.
TEST_F(CommandLineRunTest, settingsThatCannotBeReadEndARunWithoutAWindowOrWithStartAndNameTheFile)
{
    // Makes a folder at the path of the settings file, so that reading it as a file fails.
    ASSERT_TRUE(QDir().mkpath(store()));
    const QString reason = u"Could not read the settings in %1: it is a folder, not a file. Nothing was started; repair or remove it, then run again."_s.arg(store());
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        bool withoutWindow;
        bool refused;
    };
    // In a window it is --start that turns unreadable settings into a refusal; --exit-when-done
    // alone does not. Without a window no option is needed for it.
    const Case cases[] = {
        {"headless, --start", {"--start", "--exit-when-done"}, true, true},
        {"headless, no option", {}, true, true},
        {"window, --start", {"--start"}, false, true},
        {"window, --exit-when-done", {"--exit-when-done"}, false, false},
        {"window", {}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exitCodes.clear();
        errors.clear();
        // The search is measured by its calls: a refused run must leave this number as it is, an
        // accepted one must raise it.
        const int scans = host.callCount("listDevices");
        start(c.arguments, {.withoutWindow = c.withoutWindow});
        ASSERT_TRUE(controller->settingsUnread());
        // Default settings stand in for the unreadable ones, in the refused rows too.
        EXPECT_EQ(controller->settings(), AppSettings());
        if (c.refused) {
            ASSERT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
            EXPECT_EQ(exitCodes, std::vector<int>{CommandLineRun::kExitCouldNotStart});
            EXPECT_EQ(errors, QStringList{reason});
            EXPECT_EQ(host.callCount("listDevices"), scans) << "no search";
        } else {
            EXPECT_TRUE(exitCodes.empty());
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
            EXPECT_GT(host.callCount("listDevices"), scans);
        }
    }
    EXPECT_TRUE(QFileInfo(store()).isDir()) << "the store is left as it was";
}

// The host has no phone set up, so the search finds none. The reason is expected as soon as the
// start returns, without waiting for an exit, since no exit may be asked for.
TEST_F(CommandLineRunTest, withoutExitWhenDoneTheReasonIsWrittenAndTheProgramStays)
{
    start({"--start"});
    EXPECT_EQ(errors, QStringList{u"No iPhone/iPad found"_s});
    EXPECT_TRUE(exitCodes.empty());
}

// The run starts the transfer itself and reports it in a single line; no test code calls
// startTransfer or answers anything.
TEST_F(CommandLineRunTest, aReadyPhoneIsTransferredWithoutTheDialogAndTheRunEndsWithItsOutcome)
{
    host.serveDevice(FakeWpdHost::iPhone(), {{"o1", {.bytes = "photo bytes"}}});
    host.setScan({.photos = 1, .totalBytes = 11});
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "DCIM/100APPLE", .size = 11, .date = "2024-03-09T14:05:07"}});

    start({"--start", "--exit-when-done", "--destination", destination().toStdString(), "--layout", "flat"});
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(infos.size(), 1);
    // Only the beginning of the line is compared, so further counts may follow the failed one.
    EXPECT_TRUE(infos[0].startsWith(u"Transfer ended: TransferPhase.done - copied 1, already present 0, renamed 0, failed 0"_s))
        << infos[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(destination() + u"/IMG_0001.JPG"_s));
}

// The phone goes away during its only copy. The run still writes its one closing line, with the
// phase it ended in, and the code is 1, not the 2 of a run that could not start.
TEST_F(CommandLineRunTest, aTransferThatEndsOtherwiseThanDoneExitsWith1)
{
    host.serveDevice(FakeWpdHost::iPhone(), {{"o1", {.bytes = "photo bytes", .disconnectDuringCopy = true}}});
    host.setScan({.photos = 1, .totalBytes = 11});
    host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "DCIM/100APPLE", .size = 11, .date = "2024-03-09T14:05:07"}});

    start({"--start", "--exit-when-done", "--destination", destination().toStdString()});
    ASSERT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes, std::vector<int>{1});
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].startsWith(u"Transfer ended: TransferPhase.disconnected"_s)) << infos[0].toStdString();
}

// A stop (a signal) ends the program as Cancel and closing the window would: at once with nothing running,
// otherwise only once the cancelled run has cleaned up, whether it runs headless or in a window that is asking
// whether to stop; always with the stop's code.
TEST_F(CommandLineRunTest, aStopCancelsTheRunAndEndsWithItsCodeOnlyOnceTheRunHasCleanedUp)
{
    struct Case {
        const char *name;
        std::vector<std::string> options; // besides --destination
        bool startInWindow;                // a transfer started at the window, which asks whether to stop it
        int code;
    };
    const Case cases[] = {
        {"nothing running", {}, false, kExitInterrupted},
        {"headless run", {"--start", "--exit-when-done"}, false, kExitInterrupted},
        {"window asking whether to stop", {}, true, kExitTerminated},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exitCodes.clear();
        infos.clear();
        QDir(destination()).removeRecursively();
        // The first photo copies normally while the second is held by the host, which keeps the
        // transfer running until the test lets it go. The sizes, 11 and 9 bytes, make up the total
        // of 20.
        host.serveDevice(FakeWpdHost::iPhone(), {{"o1", {.bytes = "photo bytes"}}, {"o2", {.bytes = "held back", .holdCopy = true}}});
        host.setScan({.photos = 2, .totalBytes = 20});
        host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "DCIM/100APPLE", .size = 11, .date = "2024-03-09T14:05:07"},
                       {.objectId = "o2", .name = "IMG_0002.JPG", .parentPath = "DCIM/100APPLE", .size = 9, .date = "2024-03-09T14:05:08"}});
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--destination", destination().toStdString()});
        start(arguments);

        QWidget window;
        // Outlives the block that starts it, so the running transfer can be awaited at the end of
        // the row.
        std::optional<QCoro::Task<>> transfer;
        if (c.startInWindow) {
            new TarvaneApp(*controller, &window, QString());
            window.show();
            // Kept, not awaited: the transfer cannot finish while the second copy is held, so
            // waiting for it here would never reach the stop.
            transfer = controller->startTransfer();
        }
        // The one row with options carries --start, so having options means that the run began by
        // itself.
        const bool running = c.startInWindow || c.options.size() > 0;
        if (running) {
            // One log entry means that the first photo is finished and the second is being held,
            // so the stop arrives in the middle of a transfer.
            ASSERT_TRUE(waitUntil([&] { return controller->state().log().size() == 1; }));
        }
        if (c.startInWindow) {
            // Closing is refused while the transfer runs and leaves the question open, so the stop
            // below arrives with that question still unanswered.
            EXPECT_FALSE(window.close());
            ASSERT_NE(window.findChild<CloseGuard *>()->openQuestion(), nullptr);
        }

        run->stop(c.code);
        if (running) {
            // The held copy cannot end before it is let go: nothing may end the program before that.
            EXPECT_TRUE(exitCodes.empty());
            // A stop only requests the cancel: the phase stays a running one until the held copy
            // returns.
            EXPECT_TRUE(controller->state().phase().isRunning());
            host.releaseHeldCopies();
            ASSERT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
            EXPECT_EQ(controller->state().phase(), TransferPhase::cancelled);
            EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s)) << "staging removed first";
            // With no log path the name is empty and the open fails, so the assertion reports a
            // missing log.
            QFile log(controller->state().logPath().value_or(QString()));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_TRUE(log.readAll().endsWith('\n')) << "every log row whole";
        }
        // The row with nothing running reaches this without any wait, so its exit has to be asked
        // for within the call to stop.
        EXPECT_EQ(exitCodes, std::vector<int>{c.code});
        // The closing line belongs to transfers started by --start; one started at the window
        // writes none, though its stop code is still delivered.
        if (c.options.empty()) {
            EXPECT_TRUE(infos.isEmpty()) << infos.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(infos.size(), 1);
            // The photo finished before the stop still counts as copied after the cancel.
            EXPECT_TRUE(infos[0].startsWith(u"Transfer ended: TransferPhase.cancelled - copied 1,"_s)) << infos[0].toStdString();
        }
        // In the first two rows this code differs from the first stop's, so a replaced code would
        // show as well as an added one.
        run->stop(kExitTerminated);
        EXPECT_EQ(exitCodes, std::vector<int>{c.code}) << "a repeated stop changes nothing";
        // Lets the transfer's coroutine finish while the window and the controller of this row
        // still exist.
        if (transfer)
            await(std::move(*transfer));
    }
}

// What a script can rely on: failed files are not "done", and a run that never began says so.
TEST(CommandLineExitCode, tellsDoneFromDoneWithFailuresAndFromNeverStarted)
{
    struct Case {
        const char *name;
        // Fields a row leaves out keep their defaults; a row without a log path stands for a run
        // whose log was never opened.
        TransferState::Fields fields;
        int code;
    };
    const QString log = u"/photos/transfer-log-20240501-101500.csv"_s;
    // For an error the log path decides: without one the run never began and gives 2, with one it
    // gives 1. Failed files change only the code of a run that is done, from 0 to 3; the
    // disconnected row also has one failed file and stays at 1.
    const Case cases[] = {
        {"done", {.phase = TransferPhase::done, .copied = 3, .logPath = log}, 0},
        {"done with a failed file", {.phase = TransferPhase::done, .copied = 2, .failed = 1, .logPath = log}, 3},
        {"error before the log opened", {.phase = TransferPhase::error, .message = u"Another transfer is using this folder."_s}, 2},
        {"error during the run", {.phase = TransferPhase::error, .logPath = log}, 1},
        {"cancelled", {.phase = TransferPhase::cancelled, .logPath = log}, 1},
        {"disconnected", {.phase = TransferPhase::disconnected, .failed = 1, .logPath = log}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CommandLineRun::exitCodeFor(TransferState(c.fields)), c.code) << c.name;
}
