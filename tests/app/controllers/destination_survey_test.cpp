#include "app/controllers/destination_survey.h"
#include "app/controllers/device_watch.h"
#include "protocol/bridge_protocol.h"
#include "support/async_test.h"
#include "support/small_file_system.h"
#include "tests/app/support/fake_wpd_host.h"
#include "tests/app/support/service_rig.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace tarvane;
using namespace tarvane::app;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::await;
using test::FakeWpdHost;
using test::waitUntil;

namespace {

// The survey of a destination in a temporary folder, on a pool of its own (which a test can hold up), with the real
// device watch over a scripted phone, and its looks again a millisecond apart.
class DestinationSurveyTest : public ::testing::Test, protected test::ServiceRig
{
protected:
    DestinationSurveyTest()
    {
        pool.setMaxThreadCount(1);
        settings = settings.copyWith({.destination = temp.filePath(u"Pictures"_s)});
        survey = std::make_unique<DestinationSurvey>(
            watch, settings, DestinationSurvey::Tools{.pool = &pool, .drives = transfers.drives(), .today = [] { return QDate(2024, 5, 1); }},
            DestinationSurvey::Hooks{.idle = [this] { return idle; }, .changed = [] {}, .debug = [](const QString &) {}},
            DestinationSurvey::Intervals{.look = 1ms});
        survey->setOn(true);
    }
    ~DestinationSurveyTest() override
    {
        survey.reset();
        pool.waitForDone();
    }

    // A phone with two photos, the first already in the folder.
    void connectPhoneWithOneNewPhoto()
    {
        host.setDevices({FakeWpdHost::iPhone("dev-1", "Anna's iPhone")});
        host.setScan({.photos = 2, .totalBytes = 12});
        host.setMedia({{.objectId = "o1", .name = "IMG_0001.JPG", .parentPath = "/DCIM/100APPLE", .size = 6, .date = "2024-03-15T09:30:12"},
                       {.objectId = "o2", .name = "IMG_0002.JPG", .parentPath = "/DCIM/100APPLE", .size = 6, .date = "2024-03-15T09:31:00"}});
        ASSERT_TRUE(QDir().mkpath(*settings.destination()));
        QFile there(*settings.destination() + u"/IMG_0001.JPG"_s);
        ASSERT_TRUE(there.open(QIODevice::WriteOnly));
        there.write("abcdef");
        ASSERT_TRUE(there.flush());
        ASSERT_TRUE(there.setFileTime(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 12)), QFileDevice::FileModificationTime));
        settings = settings.copyWith({.layout = FolderLayout::flat});
        await(watch.refresh());
        ASSERT_TRUE(watch.readyDevice());
    }

    QTemporaryDir temp;
    QThreadPool pool;
    bool idle = true;
    AppSettings settings;
    DeviceWatch watch{devices, [](const QString &) {}, {.idle = [this] { return idle; }, .changed = [] {}, .found = [] {}}};
    std::unique_ptr<DestinationSurvey> survey;
};

// The look again every few seconds notices what the mount table does not tell: a disk that fills; and what it does
// tell, a drive that turns read-only.
TEST_F(DestinationSurveyTest, thePeriodicLookNoticesADiskThatFillsAndOneMadeReadOnly)
{
    const QString folder = *settings.destination();
    ASSERT_TRUE(QDir().mkpath(folder));
    test::SmallFileSystem disk(folder, u"1m"_s);
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    survey->setHomeScreenShown(true);
    survey->start();
    ASSERT_TRUE(waitUntil([&] { return survey->look().checked && survey->look().free; }));
    EXPECT_FALSE(survey->look().problem);
    const std::int64_t freeBefore = *survey->look().free;

    {
        QFile filler(folder + u"/filler"_s);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        ASSERT_EQ(filler.write(QByteArray(512 * 1024, 'x')), 512 * 1024);
    }
    ASSERT_TRUE(waitUntil([&] { return survey->look().free.value_or(freeBefore) < freeBefore; }));

    ASSERT_EQ(::mount(nullptr, folder.toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    ASSERT_TRUE(waitUntil([&] { return survey->look().problem.has_value(); }));
    EXPECT_TRUE(survey->look().problem->startsWith(u"%1 is on a drive that can only be read."_s.arg(folder)))
        << survey->look().problem->toStdString();

    // Hidden, the screen is not followed: the folder writable again goes unnoticed until it shows.
    survey->setHomeScreenShown(false);
    pool.waitForDone(); // a look begun before lets its answer in
    QCoreApplication::processEvents();
    ASSERT_EQ(::mount(nullptr, folder.toLocal8Bit().constData(), nullptr, MS_REMOUNT, nullptr), 0);
    QTest::qWait(20); // twenty times the time between looks
    EXPECT_TRUE(survey->look().problem.has_value());
    survey->setHomeScreenShown(true);
    ASSERT_TRUE(waitUntil([&] { return !survey->look().problem; }));
}

// The question before Start waits for the count under way, not for a clock: it ends once the count does, once a
// transfer begins (the run counts for itself), or, false, once the survey goes.
TEST_F(DestinationSurveyTest, theCheckBeforeStartAwaitsTheCountUnderWay)
{
    connectPhoneWithOneNewPhoto();
    const struct {
        const char *how;
        bool transferBegins;
        bool surveyGoes;
        bool expected;
    } cases[] = {
        {"the count ends", false, false, true},
        {"a transfer begins", true, false, true},
        {"the survey goes", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        idle = true;
        if (!survey)
            survey = std::make_unique<DestinationSurvey>(
                watch, settings,
                DestinationSurvey::Tools{.pool = &pool, .drives = transfers.drives(), .today = [] { return QDate(2024, 5, 1); }},
                DestinationSurvey::Hooks{.idle = [this] { return idle; }, .changed = [] {}, .debug = [](const QString &) {}});
        survey->setOn(true);
        // The pool's one worker is held: the folders cannot be looked at, nor the files counted, until it is let go.
        QSemaphore gate;
        pool.start([&gate] { gate.acquire(); });
        survey->start();
        ASSERT_TRUE(survey->look().counting);
        QCoro::Task<bool> settled = survey->settleBeforeStart();
        QTest::qWait(5);
        EXPECT_FALSE(settled.isReady()) << "ended before the count";

        if (c.transferBegins) {
            idle = false;
            survey->follow();
        }
        if (c.surveyGoes)
            survey.reset();
        gate.release();
        EXPECT_EQ(await(std::move(settled)), c.expected);
        if (c.expected && !c.transferBegins) {
            EXPECT_FALSE(survey->look().counting);
            EXPECT_EQ(survey->look().newFiles, 1);
            EXPECT_EQ(survey->look().alreadyThere, 1);
        }
        pool.waitForDone();
        QCoreApplication::processEvents();
    }
}

} // namespace
