#include "app/services/file_system.h"
#include "app/services/log_service.h"

#include "support/async_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono;
using tarvane::app::FileSystemError;
using tarvane::app::LocalFileSystem;
using tarvane::app::LocalTimestamp;
using tarvane::app::LogEntry;
using tarvane::app::LogOutcome;
using tarvane::app::LogService;
using tarvane::test::await;

namespace {

// 2024-03-05 09:07:02.250 local time.
const LocalTimestamp kRunStart = local_days{year{2024} / 3 / 5} + hours{9} + minutes{7} + seconds{2} + milliseconds{250};

class LogServiceTest : public ::testing::Test
{
protected:
    QString destination() const { return m_root.filePath(u"Pictures/Phone"_s); }
    QString expectedPath() const { return destination() + u"/transfer-log-20240305-090702.csv"_s; }

    QByteArray readLog() const
    {
        QFile file(expectedPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static LogEntry entry(QString source, std::optional<QString> target, std::optional<QString> renamedFrom, LogOutcome outcome,
                          QString detail)
    {
        return LogEntry({.time = kRunStart + microseconds{125},
                         .source = std::move(source),
                         .target = std::move(target),
                         .renamedFrom = std::move(renamedFrom),
                         .outcome = outcome,
                         .detail = std::move(detail)});
    }

    QTemporaryDir m_root;
    LocalFileSystem m_fileSystem;
    LogService m_log{m_fileSystem, [] { return kRunStart; }};
};

TEST_F(LogServiceTest, openCreatesTheDestinationAndStartsTheFileWithTheHeader)
{
    EXPECT_EQ(await(m_log.open(destination())), expectedPath());
    EXPECT_EQ(m_log.path(), expectedPath());
    EXPECT_EQ(readLog(), "time,source,target,renamed_from,outcome,detail\r\n");
}

TEST_F(LogServiceTest, entriesAreWrittenAsQuotedCsvLines)
{
    (void)await(m_log.open(destination()));
    await(m_log.append(entry(u"IMG_0001.HEIC"_s, u"/p/2024/IMG_0001_1.HEIC"_s, u"IMG_0001.HEIC"_s, LogOutcome::renamed,
                             u"deleted from device"_s)));
    await(m_log.append(entry(u"say \"cheese\", ok.jpg"_s, std::nullopt, std::nullopt, LogOutcome::failed,
                             u"copy failed: device not connected"_s)));
    EXPECT_EQ(readLog(), "time,source,target,renamed_from,outcome,detail\r\n"
                         "\"2024-03-05T09:07:02.250125\",\"IMG_0001.HEIC\",\"/p/2024/IMG_0001_1.HEIC\",\"IMG_0001.HEIC\","
                         "\"renamed\",\"deleted from device\"\r\n"
                         "\"2024-03-05T09:07:02.250125\",\"say \"\"cheese\"\", ok.jpg\",\"\",\"\",\"failed\","
                         "\"copy failed: device not connected\"\r\n");
}

TEST_F(LogServiceTest, entriesAfterCloseAreDropped)
{
    (void)await(m_log.open(destination()));
    await(m_log.close());
    EXPECT_FALSE(m_log.path());
    await(m_log.append(entry(u"a.jpg"_s, u"/p/a.jpg"_s, std::nullopt, LogOutcome::copiedOnly, u"x"_s)));
    EXPECT_EQ(readLog(), "time,source,target,renamed_from,outcome,detail\r\n");
}

TEST_F(LogServiceTest, twoRunsInOneSecondShareTheFile)
{
    (void)await(m_log.open(destination()));
    await(m_log.append(entry(u"a.jpg"_s, u"/p/a.jpg"_s, std::nullopt, LogOutcome::copiedOnly, u"first run"_s)));
    await(m_log.close());
    EXPECT_EQ(await(m_log.open(destination())), expectedPath());
    EXPECT_EQ(readLog(), "time,source,target,renamed_from,outcome,detail\r\n"
                         "\"2024-03-05T09:07:02.250125\",\"a.jpg\",\"/p/a.jpg\",\"\",\"copiedOnly\",\"first run\"\r\n"
                         "time,source,target,renamed_from,outcome,detail\r\n");
}

TEST_F(LogServiceTest, openFailsWithTheSystemsReasonAndLeavesTheLogClosed)
{
    QDir().mkpath(m_root.path());
    QFile blocker(m_root.filePath(u"Pictures"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    try {
        (void)await(m_log.open(destination()));
        FAIL() << "open succeeded below a file";
    } catch (const FileSystemError &error) {
        EXPECT_EQ(error.path(), destination());
    }
    EXPECT_FALSE(m_log.path());
}

// A run may not go on unrecorded: the caller learns that the line is not on disk.
TEST_F(LogServiceTest, aLineThatCannotBeWrittenFails)
{
    (void)await(m_log.open(destination()));
    // The file is replaced by a folder, so the next append cannot open it.
    ASSERT_TRUE(QFile::remove(expectedPath()));
    ASSERT_TRUE(QDir().mkdir(expectedPath()));
    EXPECT_THROW(await(m_log.append(entry(u"a.jpg"_s, u"/p/a.jpg"_s, std::nullopt, LogOutcome::copiedOnly, u"x"_s))), FileSystemError);
}

TEST(LogFileName, isTheLocalDateAndTimeToTheSecond)
{
    EXPECT_EQ(LogService::fileNameFor(local_days{year{2024} / 12 / 31} + hours{23} + minutes{59} + seconds{59} + milliseconds{999}),
              u"transfer-log-20241231-235959.csv"_s);
    EXPECT_EQ(LogService::fileNameFor(local_days{year{2025} / 1 / 2} + hours{0} + minutes{3} + seconds{4}),
              u"transfer-log-20250102-000304.csv"_s);
}

} // namespace
