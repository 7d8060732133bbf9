/*
 * Runs small application modules inside a real EngineHostWindow and checks its error text, when it
 * becomes visible, and how it answers the module's requests to the devices. Create starts the
 * module; its first frame and the replies arrive later, so the tests have to turn the event loop
 * before they look. The module notes its progress in a global string that is read back through
 * moduleReport, and each start of the module overwrites that string. FakeDevices holds a device
 * answer back until release, which lets a test choose what happens to the window in the meantime.
 */
#include "host/shell/engine_host_window.h"
#include "support/async_test.h"

#include <QCoreApplication>
#include <QLibrary>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace tarvane;
using namespace tarvane::host;
using namespace Qt::StringLiterals;
using tarvane::test::waitUntil;

namespace {

const QString kModules = QStringLiteral(TEST_MODULE_DIR);

engine::EngineProject project(const QString &module, std::vector<std::string> arguments = {})
{
    return {.appModulePath = kModules + u'/' + module, .assetFolder = kModules, .entryArguments = std::move(arguments)};
}

std::string moduleReport()
{
    // Loading a library that the process already holds yields the same copy, so this reads the
    // report that the window's module wrote. QLibrary does not unload when it is destroyed, and
    // the text is copied into the returned string.
    QLibrary module(kModules + u"/test_module.so"_s);
    const auto report = reinterpret_cast<const char *(*)()>(module.resolve("test_module_report"));
    return report ? report() : "<no report>";
}

// Device operations that must not be reached, except canDelete, which waits until the test lets it answer.
struct FakeDevices {
    // Guards mayAnswer. The two counters are atomic instead, because the tests poll them without
    // taking the lock.
    std::mutex mutex;
    std::condition_variable changed;
    bool mayAnswer = false;
    std::atomic_int started = 0;
    std::atomic_int finished = 0;

    void release()
    {
        // Setting the flag under the lock keeps the waiting operation from missing the
        // notification between its check and its sleep. A release that comes first works too, as
        // the flag stays set.
        std::lock_guard lock(mutex);
        mayAnswer = true;
        changed.notify_all();
    }

    WpdOperations operations()
    {
        WpdOperations ops;
        // The operation captures this object, which therefore has to outlive a call still running;
        // the tests declare it before the window.
        ops.canDelete = [this](const std::string &, const std::string &) {
            ++started;
            std::unique_lock lock(mutex);
            // The limit ends the wait even if a failed test never calls release.
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return mayAnswer; });
            ++finished;
            return 1;
        };
        return ops;
    }
};

} // namespace

TEST(EngineHostWindowTest, aModuleThatCannotStartFailsCreationWithOneClearMessage)
{
    struct Case {
        QString module;
        std::vector<std::string> arguments;
        QString expected;
    };
    // The three ways to fail come in the order of loading: no file, a file without the entry
    // point, and an entry that returns non-zero. The 3 in the last message is what the module
    // returns for --fail.
    const Case cases[] = {
        {u"app.so"_s, {}, u"The application module %1/app.so is missing."_s.arg(kModules)},
        {u"no_entry_module.so"_s, {}, u"The application module %1/no_entry_module.so has no entry point tarvane_app_main."_s.arg(kModules)},
        {u"test_module.so"_s, {"--fail"}, u"The application module %1/test_module.so failed to start (code 3)."_s.arg(kModules)},
    };
    for (const auto &c : cases) {
        EngineHostWindow window(project(c.module, c.arguments));
        EXPECT_FALSE(window.Create(u"Tarvane"_s, {10, 20}, {640, 640}));
        EXPECT_EQ(window.errorString(), c.expected);
        EXPECT_FALSE(window.errorString().contains(u'\n'));
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(EngineHostWindowTest, theWindowIsShownOnlyAfterTheModuleBuiltItsFirstFrame)
{
    EngineHostWindow window(project(u"test_module.so"_s, {"--fill", "a b", ""}));
    ASSERT_TRUE(window.Create(u"Tarvane"_s, {30, 40}, {640, 640})) << window.errorString().toStdString();
    // The module's entry has run by now, as the report on the next line shows, but the event loop
    // has not turned since.
    EXPECT_FALSE(window.isVisible()) << "nothing is shown before the first frame";
    EXPECT_EQ(moduleReport(), "started with 3 arguments;");

    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.windowTitle(), u"Tarvane"_s);
    EXPECT_EQ(window.minimumSize(), QSize(520, 480));
    EXPECT_EQ(window.size(), QSize(640, 640));
}

TEST(EngineHostWindowTest, aModuleThatNeverBuildsAFrameLeavesTheWindowHidden)
{
    // Without --fill the module starts successfully but puts nothing into its view, so Create
    // still succeeds.
    EngineHostWindow window(project(u"test_module.so"_s));
    ASSERT_TRUE(window.Create(u"Tarvane"_s, {0, 0}, {640, 640}));
    // Let the event loop turn a few times; a frame would have been announced by then.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

TEST(EngineHostWindowTest, bridgeRequestsOfTheModuleAreAnsweredThroughTheWindow)
{
    FakeDevices devices;
    EngineHostWindow window(project(u"test_module.so"_s, {"--fill", "--ask-host"}), devices.operations());
    ASSERT_TRUE(window.Create(u"Tarvane"_s, {0, 0}, {640, 640}));
    devices.release();
    ASSERT_TRUE(waitUntil([&] { return moduleReport().find("canDelete=") != std::string::npos; })) << moduleReport();
    // The module asks for canDelete after it has the answer to cancel, which fixes the order of
    // the report. The 1 returned by the fake operation arrives as true.
    EXPECT_EQ(moduleReport(), "started with 2 arguments;cancel=null;canDelete=true;");

    // The wake-up event is consumed by the window, also when the queue is empty.
    QEvent wakeUp(kWpdReplyMessage);
    EXPECT_TRUE(QCoreApplication::sendEvent(&window, &wakeUp));
}

TEST(EngineHostWindowTest, closingTheWindowWhileARequestRunsDropsItsReplyAndFailsNothing)
{
    FakeDevices devices;
    auto window = std::make_unique<EngineHostWindow>(project(u"test_module.so"_s, {"--fill", "--ask-host"}), devices.operations());
    ASSERT_TRUE(window->Create(u"Tarvane"_s, {0, 0}, {640, 640}));
    // Waits until the operation is really running; closing earlier could drop a request that had
    // not started.
    ASSERT_TRUE(waitUntil([&] { return devices.started == 1; }));

    // The window goes first and the answer is released afterwards, so the reply finds its receiver
    // gone. The report must then end without a canDelete entry.
    window.reset();
    devices.release();
    ASSERT_TRUE(waitUntil([&] { return devices.finished == 1; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(moduleReport(), "started with 2 arguments;cancel=null;");
}
