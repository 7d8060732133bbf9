// Another program holding the phone, for real. libgphoto2's virtual PTP camera (its test build claims the
// camera for one program at a time, as a USB interface claim does) is held by gvfs, the desktop file manager's
// backend, mounted with `gio mount` in this private session, or by a second photo program. The application over
// the real host in this process shows who holds it on the home screen and gets it back with "Release it"; the
// real program run without a window says the same and the command that releases it.
#include "app/controllers/transfer_controller.h"
#include "app/models/local_timestamp.h"
#include "app/services/device_service.h"
#include "app/services/directory_picker.h"
#include "app/services/settings_service.h"
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "app/views/app_theme.h"
#include "app/views/elements/material_icons.h"
#include "app/views/home_view.h"
#include "app/views/main_view.h"
#include "engine/binary_messenger.h"
#include "support/async_test.h"
#include "tests/devices/gphoto2/ptp_camera/ptp_camera.h"
#include "tests/host/bridge/window_stand_in.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tarvane {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::await;
using test::waitUntil;

const QString kBuild = QStringLiteral(TARVANE_PTP_CAMERA_BUILD);
const QString kProgram = QStringLiteral(TARVANE_PROGRAM);
const QString kHoldCamera = QStringLiteral(TARVANE_HOLD_CAMERA);
const QString kPort = u"usb:001,001"_s; // the virtual camera's port
const QString kMount = u"gphoto2://[usb:001,001]/"_s;
const QByteArray kPhoto = "a photo of the virtual camera";
// The file the virtual camera's claim keeps open, in place of its USB device node.
const QString kDeviceNodes = kBuild + u"/dev-bus-usb"_s;

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

std::string explain(const ToolRun &run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out.toStdString() + "\nstderr:\n" + run.err.toStdString();
}

bool mounted()
{
    return runTool(u"gio"_s, {u"mount"_s, u"-l"_s}).out.contains(kMount);
}

class NoPicker : public app::DirectoryPicker
{
public:
    QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString>) override { co_return std::nullopt; }
};

// The application's services, controller and home screen over the real host and its device layer, wired as in
// the program: every request crosses the real codec to the real handler, whose device calls run on its threads.
struct ApplicationOverRealHost {
    ApplicationOverRealHost()
    {
        app::MaterialIcons::load({});
        app::AppTheme::light().applyTo(*static_cast<QApplication *>(QCoreApplication::instance()));
        window.handler = std::make_unique<host::WpdChannelHandler>(link.hostEnd(), &window);
        controller = std::make_unique<app::TransferController>(
            devices, transfers, app::DestinationSurvey::onThisComputer(transfers.drives()),
            std::make_unique<app::SettingsService>(temp.filePath(u"settings.ini"_s)),
            std::make_unique<NoPicker>(), [this](const QString &line) { debugLines << line; });
        main = std::make_unique<app::MainView>(*controller);
    }

    [[nodiscard]] QString statusText() const { return main->homeView()->findChild<QLabel *>(u"deviceStatus"_s)->text(); }
    [[nodiscard]] QPushButton *releaseButton() const
    {
        return main->homeView()->findChild<QPushButton *>(u"releaseButton"_s);
    }

    engine::MessengerLink link;
    host::test::WindowStandIn window;
    app::WpdChannel channel{link.appEnd()};
    app::DeviceService devices{channel};
    app::TransferService transfers{channel, app::localTimestampNow};
    QTemporaryDir temp;
    QStringList debugLines;
    std::unique_ptr<app::TransferController> controller;
    std::unique_ptr<app::MainView> main;
};

class HolderTest : public ::testing::Test
{
protected:
    // The file manager's daemon for the whole session, reaching the virtual camera through the same libgphoto2.
    static void SetUpTestSuite()
    {
        if (devices::test::PtpCamera::unavailable())
            return;
        s_gvfsd = new QProcess;
        s_gvfsd->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        s_gvfsd->start(u"/usr/libexec/gvfsd"_s, {u"--replace"_s});
        ASSERT_TRUE(s_gvfsd->waitForStarted()) << "gvfsd (package gvfs-daemons) could not be started";
    }

    static void TearDownTestSuite()
    {
        if (!s_gvfsd)
            return;
        s_gvfsd->terminate();
        s_gvfsd->waitForFinished();
        delete s_gvfsd;
        s_gvfsd = nullptr;
    }

    void SetUp() override
    {
        if (const auto reason = devices::test::PtpCamera::unavailable())
            GTEST_SKIP() << *reason;
        ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "the test runs in a private session (private-session)";
        camera.emplace(std::vector<devices::test::FixtureFile>{{"DCIM/100APPLE/IMG_0001.JPG", kPhoto.toStdString()}});
        setenv("TARVANE_USB_DEVICE_NODES", kDeviceNodes.toLocal8Bit().constData(), 1);
        ASSERT_TRUE(temp.isValid());
    }

    void TearDown() override
    {
        if (holder) {
            holder->closeWriteChannel();
            holder->waitForFinished();
        }
        if (mounted())
            runTool(u"gio"_s, {u"mount"_s, u"-u"_s, kMount});
        camera.reset();
    }

    // The file manager mounts the phone, as it does when one is plugged in; gvfsd may still be starting.
    void mountInFileManager()
    {
        ToolRun mount;
        const bool done = waitUntil([&] { return (mount = runTool(u"gio"_s, {u"mount"_s, kMount})).exitCode == 0; }, 30s);
        ASSERT_TRUE(done) << explain(mount);
        ASSERT_TRUE(mounted());
    }

    // A second photo program holds the phone until the test ends it; returns its process id.
    qint64 holdInAnotherProgram()
    {
        holder = std::make_unique<QProcess>();
        holder->start(kHoldCamera, {kPort});
        EXPECT_TRUE(holder->waitForReadyRead(30000)) << holder->readAllStandardError().toStdString();
        EXPECT_EQ(holder->readLine().trimmed(), "holding");
        return holder->processId();
    }

    // The real program, headless, on the virtual camera (no simulated phones), with settings of its own.
    ToolRun runProgram(const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"TARVANE_USB_DEVICE_NODES"_s, kDeviceNodes);
        environment.insert(u"XDG_CONFIG_HOME"_s, temp.filePath(u"config"_s));
        environment.remove(u"TARVANE_SIMULATED_DEVICES"_s);
        return runTool(kProgram, QStringList{u"--destination"_s, destination()} + arguments, environment);
    }

    QString destination() const { return temp.filePath(u"Pictures"_s); }

    static inline QProcess *s_gvfsd = nullptr;
    std::optional<devices::test::PtpCamera> camera;
    std::unique_ptr<QProcess> holder;
    QTemporaryDir temp;
};

TEST_F(HolderTest, theHomeScreenSaysTheFileManagerHasThePhoneAndReleaseItGivesItBack)
{
    mountInFileManager();
    ApplicationOverRealHost application;
    await(application.controller->refreshDevices(), 60s);
    EXPECT_EQ(application.statusText(), u"Your file manager has the iPhone open."_s);
    ASSERT_FALSE(application.releaseButton()->isHidden());
    ASSERT_TRUE(application.releaseButton()->isEnabled());
    ASSERT_TRUE(application.controller->holder());
    EXPECT_EQ(application.controller->holder()->mount(), kMount);
    EXPECT_TRUE(application.debugLines.back().endsWith(u" library=libgphoto2 2.5.30 port=usb:001,001 holder=fileManager"_s))
        << application.debugLines.back().toStdString();

    application.releaseButton()->click();
    EXPECT_FALSE(application.releaseButton()->isEnabled()) << "one release at a time";
    ASSERT_TRUE(waitUntil([&] { return application.controller->deviceStatus() == app::DeviceStatus::ready; }, 60s))
        << application.statusText().toStdString();
    EXPECT_FALSE(mounted()) << "the file manager's mount is gone";
    ASSERT_TRUE(application.controller->summary());
    EXPECT_EQ(application.controller->summary()->photos, 1);
    EXPECT_TRUE(application.releaseButton()->isHidden());
    EXPECT_TRUE(application.debugLines.back().endsWith(u" library=libgphoto2 2.5.30 port=usb:001,001 holder=null"_s));
}

TEST_F(HolderTest, aProgramHoldingThePhoneIsNamedWithItsProcessOnTheScreenAndWithoutAWindow)
{
    const qint64 pid = holdInAnotherProgram();
    const QString named = u"The iPhone is in use by hold_camera (process %1). Close it and try again."_s.arg(pid);
    ApplicationOverRealHost application;
    await(application.controller->refreshDevices(), 60s);
    EXPECT_EQ(application.statusText(), named);
    EXPECT_TRUE(application.releaseButton()->isHidden()) << "only the file manager can be asked to let go";
    // Asked anyway, the host unmounts nothing and finds the phone still held by the same program.
    await(application.controller->releaseDevice(), 60s);
    EXPECT_EQ(application.controller->deviceStatus(), app::DeviceStatus::busy);
    EXPECT_EQ(application.statusText(), named);

    const ToolRun headless = runProgram({u"--start"_s, u"--exit-when-done"_s});
    EXPECT_EQ(headless.exitCode, 2) << explain(headless);
    EXPECT_TRUE(headless.err.contains(u"tarvane: "_s + named + u'\n')) << explain(headless);
    EXPECT_FALSE(headless.err.contains(u"gio mount"_s)) << explain(headless);

    // Once it lets go, the phone is there.
    holder->closeWriteChannel();
    ASSERT_TRUE(holder->waitForFinished());
    await(application.controller->refreshDevices(), 60s);
    EXPECT_EQ(application.controller->deviceStatus(), app::DeviceStatus::ready) << application.statusText().toStdString();
}

TEST_F(HolderTest, aRunWithoutAWindowNamesTheFileManagerAndTheCommandThatReleasesThePhone)
{
    mountInFileManager();
    const ToolRun held = runProgram({u"--start"_s, u"--exit-when-done"_s});
    EXPECT_EQ(held.exitCode, 2) << explain(held);
    const QString command = u"gio mount -u '"_s + kMount + u'\'';
    EXPECT_TRUE(held.err.contains(u"tarvane: Your file manager has the iPhone open.\ntarvane: To release it: "_s + command + u'\n'))
        << explain(held);
    EXPECT_FALSE(held.err.contains(u"HRESULT"_s)) << explain(held);
    EXPECT_TRUE(held.out.contains(u"Device refresh: DeviceStatus.busy "_s)) << explain(held);
    EXPECT_TRUE(held.out.contains(u" library=libgphoto2 2.5.30 port=usb:001,001 holder=fileManager"_s)) << explain(held);

    // The command it names, run as written, lets the next run copy the photo.
    const ToolRun released = runTool(u"sh"_s, {u"-c"_s, command});
    ASSERT_EQ(released.exitCode, 0) << explain(released);
    EXPECT_FALSE(mounted());
    const ToolRun copied = runProgram({u"--start"_s, u"--exit-when-done"_s, u"--copy-only"_s});
    ASSERT_EQ(copied.exitCode, 0) << explain(copied);
    QStringList placed;
    for (QDirIterator it(destination(), {u"*.JPG"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == kPhoto)
            placed << it.fileName();
    }
    EXPECT_EQ(placed, QStringList{u"IMG_0001.JPG"_s}) << explain(copied);

    // The log says first how the phone was read.
    const QStringList logs = QDir(destination()).entryList({u"transfer-log-*.csv"_s}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(QDir(destination()).filePath(logs.first()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = log.readAll().split('\n');
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows[1].trimmed().endsWith(R"row("Apple iPhone 5 (PTP mode)","","","note","read through libgphoto2 2.5.30, port usb:001,001")row"))
        << rows[1].toStdString();
}

} // namespace
} // namespace tarvane
