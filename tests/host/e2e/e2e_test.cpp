// Runs the real program headless against simulated phones (fixture folders written here) and checks what
// lands in the destination, what is left on the phone, the transfer log and the exit code.
#include "e2e_fixture.h"
#include "tools/sample_device/sample_heic.h"
#include "tools/sample_device/sample_images.h"
#include "tools/sample_device/sample_plan.h"
#include "tools/sample_device/sample_writer.h"
#include "support/fuse_drive.h"
#include "support/small_file_system.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Which group a file belongs to: its name without extension, with an edited/original marker dropped.
QString groupOf(const QString &path)
{
    QString stem = QFileInfo(path).completeBaseName().toUpper();
    if (stem.startsWith(u"IMG_E"_s) || stem.startsWith(u"IMG_O"_s))
        stem.remove(4, 1);
    return stem;
}

// No window system at all: the program can open no window.
void withoutDisplay(QProcessEnvironment &environment)
{
    for (const QString &name : {u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s})
        environment.remove(name);
}

std::string explain(const ProgramRun &run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out.toStdString() + "\nstderr:\n" + run.err.toStdString();
}

// The fields of one CSV row, quoted ("a ""b""") or bare; none when the row is not whole.
std::optional<QStringList> csvFields(const QString &line)
{
    QStringList fields;
    qsizetype at = 0;
    for (;;) {
        QString field;
        if (at < line.size() && line[at] == u'"') {
            for (++at;; ++at) {
                if (at >= line.size())
                    return std::nullopt;
                if (line[at] == u'"') {
                    if (at + 1 < line.size() && line[at + 1] == u'"') {
                        field += u'"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at];
            }
        } else {
            while (at < line.size() && line[at] != u',')
                field += line[at++];
        }
        fields += field;
        if (at == line.size())
            return fields;
        if (line[at] != u',')
            return std::nullopt;
        ++at;
    }
}

// Waits while the program runs until ready() holds; false when the program ended or a minute passed first.
bool waitWhileRunning(QProcess &process, const std::function<bool()> &ready)
{
    for (int i = 0; i < 600 && !ready() && process.state() != QProcess::NotRunning; ++i)
        process.waitForFinished(100);
    return ready();
}

// Every row of the logs after their header, each of which must parse into the six columns.
std::vector<QStringList> logRows(const QStringList &lines)
{
    std::vector<QStringList> rows;
    for (const QString &line : lines) {
        if (line == u"time,source,target,renamed_from,outcome,detail"_s)
            continue;
        const std::optional<QStringList> fields = csvFields(line);
        EXPECT_TRUE(fields && fields->size() == 6) << "not a whole row: " << line.toStdString();
        if (fields && fields->size() == 6)
            rows.push_back(*fields);
    }
    return rows;
}

} // namespace

TEST_F(EndToEndTest, whenTheProgramCannotStartItEndsWithExitCode1AndOneClearLine)
{
    // The program alone, without the data folder it ships with.
    const QString lonely = path(u"bin/tarvane"_s);
    QDir().mkpath(path(u"bin"_s));
    ASSERT_TRUE(QFile::copy(kProgram, lonely));
    makePhone(samplePhone());

    struct Case {
        const char *name;
        ProgramRun result;
        QString line;
    };
    const Case cases[] = {
        {"no application module", run({}, lonely), u"tarvane: The application module %1/data/app.so is missing."_s.arg(path(u"bin"_s))},
        {"no display", run({}, kProgram, withoutDisplay),
         u"tarvane: no display to open the window on (set DISPLAY, or QT_QPA_PLATFORM=offscreen to run without one)"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.exitCode, 1) << explain(c.result);
        EXPECT_EQ(c.result.err.split(u'\n', Qt::SkipEmptyParts).filter(u"tarvane:"_s), QStringList{c.line}) << explain(c.result);
    }
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(EndToEndTest, aCopyOnlyRunPlacesEveryFileInItsDatedFolderAndARepeatReadsNoneOfThem)
{
    const auto files = samplePhone();
    makePhone(files);

    const ProgramRun first = run({u"--copy-only"_s, u"--layout"_s, u"year"_s});
    ASSERT_EQ(first.exitCode, 0) << explain(first);
    EXPECT_TRUE(first.out.contains(u"Transfer ended: TransferPhase.done"_s)) << explain(first);

    const auto placed = placedFiles();
    ASSERT_EQ(placed.size(), files.size()) << explain(first);
    for (const auto &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        ASSERT_TRUE(placed.contains(name)) << name.toStdString();
        EXPECT_EQ(placed.at(name), file.date.left(4) + u'/' + name);
        EXPECT_EQ(readFile(destination() + u'/' + placed.at(name)), file.bytes) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(phone() + u"/storage/"_s + file.path)) << "copy-only keeps every original";
        EXPECT_EQ(QFileInfo(destination() + u'/' + placed.at(name)).lastModified(), QDateTime::fromString(file.date, Qt::ISODate))
            << name.toStdString() << " carries the phone's date";
    }
    EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s));
    const QStringList firstLog = logLines();
    ASSERT_FALSE(firstLog.isEmpty());
    EXPECT_EQ(firstLog.first(), u"time,source,target,renamed_from,outcome,detail"_s);
    EXPECT_EQ(firstLog.filter(u"\"copiedOnly\",\"kept on device (copy-only mode); filed by the phone's date: the file has no capture date\""_s).size(), qsizetype(files.size())) << firstLog.join(u'\n').toStdString();

    // The same run again, on a phone that now fails every read: every file is recognised without one, nothing
    // new is written.
    makePhone(files, {{u"failReadAfterBytes"_s, 0}});
    const ProgramRun second = run({u"--copy-only"_s, u"--layout"_s, u"year"_s});
    ASSERT_EQ(second.exitCode, 0) << explain(second);
    EXPECT_EQ(placedFiles(), placed);
    EXPECT_EQ(logLines().filter(u"\"alreadyPresent\",\"already at the destination (same name, size and date)\""_s).size(),
              qsizetype(files.size()))
        << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(second.out.contains(u"copied 0, already present %1,"_s.arg(files.size()))) << explain(second);
    // The first run listed every file it placed; files not read again are not listed twice.
    EXPECT_EQ(checkManifests().count(u": OK"_s), qsizetype(files.size()));

    // With --verify-all every file is read again, and compared.
    makePhone(files);
    const ProgramRun third = run({u"--copy-only"_s, u"--layout"_s, u"year"_s, u"--verify-all"_s});
    ASSERT_EQ(third.exitCode, 0) << explain(third);
    EXPECT_EQ(placedFiles(), placed);
    EXPECT_EQ(logLines().filter(u"\"alreadyPresent\",\"kept on device (copy-only mode); filed by the phone's date: the file has no capture date\""_s).size(), qsizetype(files.size()))
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(checkManifests().count(u": OK"_s), qsizetype(2 * files.size()));
}

// A destination too small for the phone's files: the transfer does not start, says why on standard error and
// exits 2, as when no transfer can start.
TEST_F(EndToEndTest, aDestinationWithoutRoomForTheNewFilesRefusesTheTransfer)
{
    makePhone(samplePhone());
    const tarvane::test::SmallFileSystem small(destination(), u"512k"_s);
    if (!small.mounted())
        GTEST_SKIP() << small.failure().toStdString();

    const ProgramRun result = run({u"--copy-only"_s});

    EXPECT_EQ(result.exitCode, 2) << explain(result);
    EXPECT_TRUE(result.err.contains(u"tarvane: Not enough space in %1: 0.9 MB needed, 0.5 MB free.\n"_s.arg(destination())))
        << explain(result);
    EXPECT_EQ(QDir(destination()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

// Files beside the media that are none (an editor's .XMP files, a note) stay on the phone, each named in a note row of
// the log, and the run is still complete.
TEST_F(EndToEndTest, aMoveRunDeletesEachOriginalOnlyAfterItsWholeGroupIsPlaced)
{
    const auto files = samplePhone();
    makePhone(files);
    const QStringList others{u"DCIM/100APPLE/IMG_0001.XMP"_s, u"DCIM/100APPLE/IMG_0003.XMP"_s, u"DCIM/100APPLE/notes.txt"_s};
    for (const QString &other : others)
        ASSERT_TRUE(writeFile(phone() + u"/storage/"_s + other, other.toUtf8()));

    const ProgramRun result = run({u"--move"_s});
    ASSERT_EQ(result.exitCode, 0) << explain(result);
    const auto placed = expectMovedAndPlaced(files);
    EXPECT_EQ(placed.size(), files.size());
    EXPECT_EQ(logLines().filter(u"\"moved\",\"deleted from device; filed by the phone's date: the file has no capture date\""_s).size(), qsizetype(files.size())) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(checkManifests().count(u": OK"_s), qsizetype(files.size()));
    QStringList noted;
    for (const QStringList &row : logRows(logLines())) {
        if (row[4] == u"note"_s && row[5] == u"not a photo or video; stays on the phone"_s)
            noted += row[1];
    }
    noted.sort();
    EXPECT_EQ(noted, QStringList({u"/Internal Storage/DCIM/100APPLE/IMG_0001.XMP"_s, u"/Internal Storage/DCIM/100APPLE/IMG_0003.XMP"_s,
                                  u"/Internal Storage/DCIM/100APPLE/notes.txt"_s}));
    for (const QString &other : others)
        EXPECT_EQ(readFile(phone() + u"/storage/"_s + other), other.toUtf8()) << other.toStdString();
}

// A move with conversion on: every original leaves the phone once its own file is placed, a JPG of each real HEIC
// lies beside it with a row of its own, and `sha256sum -c` vouches for HEICs, JPGs and the rest alike.
TEST_F(EndToEndTest, aMoveWithConversionLeavesAJpgBesideEachHeicThatTheChecksumListVouchesFor)
{
    const QString folder = u"DCIM/100APPLE/"_s;
    auto heic = [](int seed, int orientation) {
        QImage pixels = tarvane::sample::drawPhoto(quint64(seed), u"e2e"_s, 60000);
        if (orientation == 6)
            pixels = pixels.transformed(QTransform().rotate(-90));
        return tarvane::sample::encodeHeic({.pixels = pixels, .orientation = orientation,
                                            .taken = QDateTime(QDate(2023, 6, 2), QTime(8, 30)), .displayP3 = true});
    };
    const std::vector<PhoneFile> files = {
        {folder + u"IMG_0001.HEIC"_s, heic(1, 1), u"2022-12-31T23:59:58"_s},
        {folder + u"IMG_0001.MOV"_s, bytesOf(u"1m"_s, 400000), u"2022-12-31T23:59:58"_s},
        {folder + u"IMG_0003.HEIC"_s, heic(3, 6), u"2023-06-02T08:30:00"_s},
        {folder + u"IMG_E0003.HEIC"_s, heic(4, 1), u"2023-06-02T08:30:00"_s},
        {folder + u"IMG_0003.AAE"_s, bytesOf(u"3a"_s, 700), u"2023-06-02T08:30:00"_s},
    };
    makePhone(files);

    const ProgramRun result = run({u"--move"_s, u"--convert-heic"_s});
    ASSERT_EQ(result.exitCode, 0) << explain(result);
    const auto placed = expectMovedAndPlaced(files);
    for (const auto &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        if (!name.endsWith(u".HEIC"_s) || !placed.contains(name))
            continue;
        const QString jpgName = QFileInfo(name).completeBaseName() + u".JPG"_s;
        ASSERT_TRUE(placed.contains(jpgName)) << jpgName.toStdString();
        EXPECT_EQ(QFileInfo(placed.at(jpgName)).path(), QFileInfo(placed.at(name)).path());
        EXPECT_FALSE(QImage(destination() + u'/' + placed.at(jpgName)).isNull()) << jpgName.toStdString();
        EXPECT_EQ(logLines().filter(u"/"_s + jpgName + u"\",\"\",\"converted\",\"JPG copy made\""_s).size(), 1)
            << logLines().join(u'\n').toStdString();
    }
    EXPECT_EQ(placed.size(), files.size() + 3);
    EXPECT_EQ(checkManifests().count(u": OK"_s), qsizetype(files.size() + 3));
}

TEST_F(EndToEndTest, theChecksumListNamesOddFileNamesSoThatSha256sumChecksThem)
{
    const std::vector<PhoneFile> files = {
        {u"DCIM/100APPLE/Beach day, \u00c6r\u00f8 \u00fc.JPG"_s, bytesOf(u"odd1"_s, 5000), u"2023-05-01T10:00:00"_s},
        {u"DCIM/100APPLE/two\nlines.JPG"_s, bytesOf(u"odd2"_s, 6000), u"2023-05-01T10:00:00"_s},
    };
    for (const char *mode : {"--copy-only", "--move"}) {
        SCOPED_TRACE(mode);
        QDir(destination()).removeRecursively();
        makePhone(files);
        const ProgramRun result = run({QString::fromLatin1(mode)});
        ASSERT_EQ(result.exitCode, 0) << explain(result);
        const QString checked = checkManifests();
        for (const auto &file : files)
            EXPECT_TRUE(checked.contains(QFileInfo(file.path).fileName().replace(u'\n', u"\\n"_s))) << checked.toStdString();
        EXPECT_EQ(placedFiles().size(), files.size());
    }
}

TEST_F(EndToEndTest, aPhoneThatReportsNoSizesKeepsEveryOriginalInAMoveEvenWhenItsReadsEndEarly)
{
    const auto files = samplePhone();
    makePhone(files, {{u"sizeMissing"_s, true}, {u"endReadAfterBytes"_s, 50000}});

    const ProgramRun result = run({u"--move"_s});
    ASSERT_EQ(result.exitCode, 0) << explain(result);
    for (const auto &file : files)
        EXPECT_TRUE(QFileInfo::exists(phone() + u"/storage/"_s + file.path)) << file.path.toStdString();
    EXPECT_EQ(logLines().filter(u"\"kept on device (the device gave no size or 0 bytes for it); filed by the phone's date: the file has no capture date\""_s).size(), qsizetype(files.size()))
        << logLines().join(u'\n').toStdString();
    checkManifests();
}

TEST_F(EndToEndTest, aPhoneUnpluggedDuringAMoveKeepsEveryOriginalWhoseGroupWasNotPlaced)
{
    const auto files = samplePhone();
    // The fourth file read is the first of the third group: the first two groups are complete by then.
    makePhone(files, {{u"disconnectAfterFiles"_s, 4}});

    const ProgramRun result = run({u"--move"_s});
    EXPECT_EQ(result.exitCode, 1) << explain(result);
    EXPECT_TRUE(result.out.contains(u"Transfer ended: TransferPhase.disconnected"_s)) << explain(result);

    const auto placed = placedFiles();
    std::set<QString> groupsWithDeletions;
    for (const auto &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        if (QFileInfo::exists(phone() + u"/storage/"_s + file.path))
            continue;
        groupsWithDeletions.insert(groupOf(name));
        // Gone from the phone: its copy must be in place, byte for byte.
        ASSERT_TRUE(placed.contains(name)) << name.toStdString();
        EXPECT_EQ(readFile(destination() + u'/' + placed.at(name)), file.bytes) << name.toStdString();
    }
    for (const auto &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        if (groupsWithDeletions.contains(groupOf(name))) {
            EXPECT_TRUE(placed.contains(name)) << "a group lost originals but " << name.toStdString() << " was never placed";
        }
    }
    EXPECT_EQ(groupsWithDeletions, (std::set<QString>{u"IMG_0001"_s, u"IMG_0002"_s})) << explain(result);
    for (const char *kept : {"IMG_0003.HEIC", "IMG_E0003.HEIC", "IMG_0003.AAE"})
        EXPECT_TRUE(QFileInfo::exists(phone() + u"/storage/DCIM/100APPLE/"_s + QString::fromLatin1(kept))) << kept;
}

// A phone that stops answering part-way through a file, for about ten seconds, is read again: the movie whose
// reads time out three times is still copied whole, the picture whose reads time out a fourth time fails alone,
// and the run goes on to the end.
TEST_F(EndToEndTest, aPhoneThatStallsMidFileIsReadAgainAndOnlyAFileItNeverFinishesFails)
{
    const auto files = samplePhone();
    const QString stalled = u"DCIM/100APPLE/IMG_0001.MOV"_s;
    const QString givenUp = u"DCIM/100APPLE/IMG_0002.JPG"_s;
    makePhone(files, {{u"readTimeouts"_s, QJsonObject{{stalled, 3}, {givenUp, 4}}},
                      {u"readTimeoutAfterBytes"_s, 40000},
                      {u"readStallMs"_s, 2000}});

    const ProgramRun result = run({u"--copy-only"_s});
    EXPECT_EQ(result.exitCode, 3) << explain(result);
    EXPECT_TRUE(result.out.contains(u"Transfer ended: TransferPhase.done"_s)) << explain(result);

    const auto placed = placedFiles();
    for (const auto &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        if (file.path == givenUp) {
            EXPECT_FALSE(placed.contains(name));
            continue;
        }
        ASSERT_TRUE(placed.contains(name)) << name.toStdString();
        EXPECT_EQ(readFile(destination() + u'/' + placed.at(name)), file.bytes) << name.toStdString();
    }
    std::map<QString, QStringList> rowBySource;
    for (const QStringList &row : logRows(logLines()))
        rowBySource[row[1]] = row;
    ASSERT_EQ(rowBySource.size(), files.size()) << logLines().join(u'\n').toStdString();
    for (const auto &[source, row] : rowBySource) {
        if (source == QFileInfo(givenUp).fileName()) {
            EXPECT_EQ(row[4], u"failed"_s);
            EXPECT_EQ(row[5], u"copy failed: Read from device failed (HRESULT 0x80070079)"_s);
        } else {
            EXPECT_EQ(row[4], u"copiedOnly"_s) << source.toStdString();
        }
    }
    EXPECT_EQ(checkManifests().count(u": OK"_s), qsizetype(files.size() - 1));
    EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s));
}

TEST_F(EndToEndTest, aLockedPhoneStartsNoTransferAndSaysWhyWithExitCode2)
{
    makePhone(samplePhone(), {{u"openHresult"_s, u"0x80070005"_s}});

    const ProgramRun result = run({});
    EXPECT_EQ(result.exitCode, 2) << explain(result);
    EXPECT_TRUE(result.err.contains(u"tarvane: Unlock your iPhone and tap Trust on it.\n"_s)) << explain(result);
    EXPECT_TRUE(result.out.contains(u"Device refresh: DeviceStatus.accessDenied device=Test iPhone"_s)) << explain(result);
    EXPECT_TRUE(placedFiles().empty());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(QDir(phone() + u"/storage/DCIM/100APPLE"_s).entryList(QDir::Files).size(), 6);
}

TEST_F(EndToEndTest, aPhoneAnotherProgramHoldsStartsNoTransferAndSaysSoInWordsWithExitCode2)
{
    // ERROR_BUSY, as the device layer reports a phone whose USB device another program has claimed.
    makePhone(samplePhone(), {{u"openHresult"_s, u"0x800700AA"_s}});

    const ProgramRun result = run({});
    EXPECT_EQ(result.exitCode, 2) << explain(result);
    EXPECT_TRUE(result.err.contains(u"tarvane: Another program is using the iPhone. Close it and try again.\n"_s)) << explain(result);
    EXPECT_FALSE(result.err.contains(u"HRESULT"_s)) << explain(result);
    EXPECT_TRUE(result.out.contains(u"Device refresh: DeviceStatus.busy device=Test iPhone"_s)) << explain(result);
    // A simulated phone is not reached through libgphoto2.
    EXPECT_TRUE(result.out.contains(u" library=null port=null holder=unknown\n"_s)) << explain(result);
    EXPECT_TRUE(placedFiles().empty());
    EXPECT_EQ(QDir(phone() + u"/storage/DCIM/100APPLE"_s).entryList(QDir::Files).size(), 6);
}

// What a program left running with its window has written to standard output so far.
class OutputSoFar
{
public:
    explicit OutputSoFar(QProcess &process) : m_process(process) {}

    QString text()
    {
        m_text += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_text;
    }
    // Waits while the program runs until the output holds line at least count times.
    bool waitFor(const QString &line, qsizetype count = 1)
    {
        return waitWhileRunning(m_process, [&] { return text().count(line) >= count; });
    }

private:
    QProcess &m_process;
    QString m_text;
};

// A phone plugged in after the program started, and pulled out again, is noticed without Refresh: the simulated
// phone's folder appearing and going away stands in for the USB device.
TEST_F(EndToEndTest, aPhonePluggedInAndPulledOutIsNoticedByItself)
{
    runOptions = {};
    QProcess program;
    start(program, {});
    OutputSoFar output(program);
    ASSERT_TRUE(output.waitFor(u"Device refresh: DeviceStatus.noDevice"_s)) << output.text().toStdString();
    ASSERT_TRUE(output.waitFor(u"Device event: monitor source="_s)) << output.text().toStdString();

    // Made aside and moved into place, so the phone appears whole.
    makePhoneAt(path(u"incoming"_s), samplePhone());
    ASSERT_TRUE(QDir().rename(path(u"incoming"_s), phone()));
    ASSERT_TRUE(output.waitFor(u"Device event: added port=simulated:"_s + phone())) << output.text().toStdString();
    ASSERT_TRUE(output.waitFor(u"Device listed: device=Test iPhone items=5"_s)) << output.text().toStdString();

    ASSERT_TRUE(QDir(phone()).removeRecursively());
    ASSERT_TRUE(output.waitFor(u"Device event: removed port=simulated:"_s + phone())) << output.text().toStdString();
    ASSERT_TRUE(output.waitFor(u"Device refresh: DeviceStatus.noDevice"_s, 2)) << output.text().toStdString();
    EXPECT_EQ(output.text().count(u"Device event: monitor source="_s), 1);

    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    const ProgramRun result = finish(program);
    EXPECT_EQ(result.exitCode, 1) << explain(result);
}

// A phone that starts locked, through each fault of device.json that stands for one, turns ready by itself once the
// fault is lifted: no Refresh, and the looks that found it still locked wrote nothing.
TEST_F(EndToEndTest, aLockedPhoneTurnsReadyByItselfOnceItCanBeRead)
{
    const struct {
        QString key;
        QJsonValue value;
        QString status;
    } cases[] = {
        {u"openHresult"_s, u"0x80070005"_s, u"DeviceStatus.accessDenied"_s},
        {u"noStorage"_s, true, u"DeviceStatus.noStorage"_s},
        {u"emptyStorage"_s, true, u"DeviceStatus.emptyStorage"_s},
    };
    runOptions = {};
    for (const auto &c : cases) {
        makePhone(samplePhone(), {{c.key, c.value}});
        QProcess program;
        start(program, {});
        OutputSoFar output(program);
        ASSERT_TRUE(output.waitFor(u"Device refresh: "_s + c.status + u" device=Test iPhone"_s)) << output.text().toStdString();

        writeSettings(phone(), samplePhone(), {});
        ASSERT_TRUE(output.waitFor(u"Device listed: device=Test iPhone items=5"_s)) << output.text().toStdString();
        EXPECT_EQ(output.text().count(u"Device refresh: "_s), 2) << output.text().toStdString();

        ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
        const ProgramRun result = finish(program);
        EXPECT_EQ(result.exitCode, 1) << explain(result);
        ASSERT_TRUE(QDir(phone()).removeRecursively());
    }
}

TEST_F(EndToEndTest, argumentsTheWindowToolkitWouldTakeAsItsOwnReachTheApplicationUnchanged)
{
    // Folder names that read like the toolkit's own options: "-style" and "--platform" would also swallow the
    // argument after them, "-reverse" would turn the window right to left.
    const auto files = samplePhone();
    makePhone(files);
    struct Case {
        QStringList arguments;
        QString folder;
    };
    const Case cases[] = {
        {{u"--destination"_s, u"-style"_s, u"--layout"_s, u"year"_s}, u"-style"_s},
        {{u"--layout"_s, u"year"_s, u"--destination"_s, u"-reverse"_s}, u"-reverse"_s},
        {{u"--destination"_s, u"--platform"_s, u"--layout"_s, u"year"_s}, u"--platform"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const ProgramRun result = run(QStringList{u"--copy-only"_s} + c.arguments);
        ASSERT_EQ(result.exitCode, 0) << explain(result);
        for (const auto &file : files) {
            const QString name = QFileInfo(file.path).fileName();
            EXPECT_EQ(readFile(path(c.folder + u'/' + file.date.left(4) + u'/' + name)), file.bytes) << name.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(destination())) << "only the --destination given is written";
}

TEST_F(EndToEndTest, helpVersionAndAnOptionNotUnderstoodAreAnsweredWithoutAWindow)
{
    // Had the program tried to open its window, it would end with 1 and its "no display" line.
    makePhone(samplePhone());
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out;  // the start of standard output
        QString err;  // all of standard error
    };
    const QString hint = u" (tarvane --help lists the options)\n"_s;
    const Case cases[] = {
        {{u"--help"_s}, 0, u"Usage: tarvane [OPTION]...\n"_s, {}},
        {{u"--version"_s}, 0, u"tarvane " TARVANE_VERSION "\n"_s, {}},
        {{u"--colour=red"_s, u"--help"_s}, 2, {}, u"tarvane: unknown option --colour"_s + hint},
        // The toolkit's own options are not taken either.
        {{u"-platform"_s, u"offscreen"_s}, 2, {}, u"tarvane: unknown option -platform"_s + hint},
        {{u"Photos"_s}, 2, {}, u"tarvane: unexpected argument Photos"_s + hint},
        {{u"--layout"_s, u"bogus"_s}, 2, {}, u"tarvane: --layout takes year|yearMonth|day|flat, not \"bogus\""_s + hint},
        {{u"--layout=bogus"_s}, 2, {}, u"tarvane: --layout takes year|yearMonth|day|flat, not \"bogus\""_s + hint},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ProgramRun result = run(c.arguments, kProgram, withoutDisplay);
        EXPECT_EQ(result.exitCode, c.exitCode) << explain(result);
        EXPECT_TRUE(result.out.startsWith(c.out) && (c.out.isEmpty() == result.out.isEmpty())) << explain(result);
        EXPECT_EQ(result.err, c.err) << explain(result);
    }
    EXPECT_FALSE(QFileInfo::exists(destination()));
    EXPECT_FALSE(QFileInfo::exists(path(u"config"_s))) << "nothing stored";
}

// What a headless run was not asked for it does not do, and what it cannot go by it does not guess: options that
// contradict each other or are given twice, a move stored by the window without --move, and settings that cannot
// be read each end the program with status 2 and one line, before anything is copied or deleted. A backup folder
// the window stored is not written without --backup.
TEST_F(EndToEndTest, aHeadlessRunDoesOnlyWhatItsOwnOptionsAskAndRefusesWhatTheyLeaveOpen)
{
    const auto files = samplePhone();
    const QString storedBackup = path(u"stored backup"_s);
    const QString givenBackup = path(u"given backup"_s);
    struct Case {
        const char *what;
        std::map<QString, QVariant> stored; // empty: nothing stored; the key "folder" puts a folder in the file's place
        QStringList arguments;
        int exitCode;
        QString err;                        // all of standard error; empty: none expected
        bool placed = false;
        bool deleted = false;
        std::optional<QString> backup{};   // the folder also written
    };
    const QString moveText = u"tarvane: Move mode deletes originals: give --move to confirm it, or --copy-only.\n"_s;
    const std::map<QString, QVariant> storedMove{{u"copyOnly"_s, false}, {u"backup"_s, storedBackup}};
    const std::map<QString, QVariant> inTheWay{{u"folder"_s, true}};
    const Case cases[] = {
        {"--move and --copy-only", {}, {u"--move"_s, u"--copy-only"_s}, 2,
         u"tarvane: --move and --copy-only contradict each other; give one.\n"_s},
        {"--copy-only, then --move", storedMove, {u"--copy-only"_s, u"--move"_s}, 2,
         u"tarvane: --copy-only and --move contradict each other; give one.\n"_s},
        {"--backup twice", {}, {u"--copy-only"_s, u"--backup"_s, givenBackup, u"--backup="_s + givenBackup}, 2,
         u"tarvane: --backup is given twice; give it once.\n"_s},
        {"--layout twice", {}, {u"--layout=day"_s, u"--layout"_s, u"flat"_s}, 2, u"tarvane: --layout is given twice; give it once.\n"_s},
        {"--start twice", {}, {u"--start"_s}, 2, u"tarvane: --start is given twice; give it once.\n"_s},
        {"stored move without --move", storedMove, {}, 2, moveText},
        {"stored move and backup, --copy-only", storedMove, {u"--copy-only"_s}, 0, {}, true},
        {"stored move and backup, --move", storedMove, {u"--move"_s}, 0, {}, true, true},
        {"stored backup, --backup DIR", storedMove, {u"--copy-only"_s, u"--backup"_s, givenBackup}, 0, {}, true, false, givenBackup},
        {"settings in the way", inTheWay, {u"--copy-only"_s}, 2,
         u"tarvane: Could not read the settings in %1: it is a folder, not a file. Nothing was started; repair or remove it, then run again.\n"_s
             .arg(storedSettings())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &folder : {phone(), destination(), storedBackup, givenBackup, path(u"config"_s)})
            ASSERT_TRUE(QDir(folder).removeRecursively());
        makePhone(files);
        if (c.stored.contains(u"folder"_s)) {
            ASSERT_TRUE(QDir().mkpath(storedSettings()));
        } else if (!c.stored.empty()) {
            storeSettings(c.stored);
        }

        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << explain(result);
        if (c.exitCode != 0) {
            EXPECT_EQ(result.err, c.err) << explain(result);
        }
        for (const auto &file : files) {
            const QString name = QFileInfo(file.path).fileName();
            EXPECT_EQ(QFileInfo::exists(phone() + u"/storage/"_s + file.path), !c.deleted) << name.toStdString();
        }
        EXPECT_EQ(placedFiles().size(), c.placed ? files.size() : 0);
        EXPECT_EQ(QFileInfo::exists(storedBackup), c.backup == storedBackup) << "the stored backup folder";
        EXPECT_EQ(QFileInfo::exists(givenBackup), c.backup == givenBackup) << "the given backup folder";
    }
}

// The window's last choice, move, stored with a backup folder: a headless --start without --move deletes nothing
// and writes nothing, and says how to ask for it. Asked with --move, the same run moves.
TEST_F(EndToEndTest, aHeadlessStartInAStoredMoveModeDeletesNoOriginalUntilMoveIsGiven)
{
    const auto files = samplePhone();
    makePhone(files);
    const QString storedBackup = path(u"stored backup"_s);
    storeSettings({{u"destination"_s, destination()}, {u"copyOnly"_s, false}, {u"backup"_s, storedBackup}});
    runOptions = {u"--start"_s}; // without --exit-when-done too: nobody is there to answer a question

    const ProgramRun refused = run({u"--destination"_s, destination()});
    EXPECT_EQ(refused.exitCode, 2) << explain(refused);
    EXPECT_EQ(refused.err, u"tarvane: Move mode deletes originals: give --move to confirm it, or --copy-only.\n"_s) << explain(refused);
    for (const auto &file : files)
        EXPECT_EQ(readFile(phone() + u"/storage/"_s + file.path), file.bytes) << file.path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(destination()));
    EXPECT_FALSE(QFileInfo::exists(storedBackup));

    runOptions = {u"--start"_s, u"--exit-when-done"_s};
    const ProgramRun moved = run({u"--move"_s});
    ASSERT_EQ(moved.exitCode, 0) << explain(moved);
    expectMovedAndPlaced(files);
    EXPECT_FALSE(QFileInfo::exists(storedBackup)) << "a stored backup folder needs --backup without a window";
}

// Two phones moved into one folder at once: the second run does not start and touches nothing; the first
// finishes with every original it deleted safely placed.
TEST_F(EndToEndTest, aSecondTransferIntoAFolderInUseDoesNotStartAndNothingIsLost)
{
    const auto files = samplePhone();
    makePhone(files, {{u"readSpeedMBps"_s, 0.3}});
    const QString secondPhone = path(u"phone2"_s);
    const std::vector<PhoneFile> secondFiles = {{u"DCIM/100APPLE/IMG_0001.HEIC"_s, bytesOf(u"other"_s, 150000), u"2022-12-31T23:59:58"_s}};
    makePhoneAt(secondPhone, secondFiles);

    QProcess first;
    start(first, {u"--move"_s});
    // The first holds the folder from before its log is made to its end.
    ASSERT_TRUE(waitWhileRunning(first, [&] { return !QDir(destination()).entryList({u"transfer-log-*.csv"_s}).isEmpty(); }))
        << "the first transfer never started";

    const ProgramRun second = run({u"--move"_s}, kProgram, [&](QProcessEnvironment &environment) {
        environment.insert(u"TARVANE_SIMULATED_DEVICES"_s, secondPhone);
    });
    EXPECT_EQ(second.exitCode, 2) << explain(second);
    EXPECT_TRUE(second.err.contains(u"Another transfer is using this folder. Wait for it to finish or choose another folder."_s))
        << explain(second);
    EXPECT_TRUE(QFileInfo::exists(secondPhone + u"/storage/"_s + secondFiles[0].path));

    const ProgramRun firstEnd = finish(first);
    ASSERT_EQ(firstEnd.exitCode, 0) << explain(firstEnd);
    const auto placed = placedFiles();
    for (const auto &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        EXPECT_FALSE(QFileInfo::exists(phone() + u"/storage/"_s + file.path)) << name.toStdString();
        ASSERT_TRUE(placed.contains(name)) << name.toStdString();
        EXPECT_EQ(readFile(destination() + u'/' + placed.at(name)), file.bytes) << name.toStdString();
    }
    EXPECT_EQ(logLines().size(), qsizetype(files.size() + 1)) << logLines().join(u'\n').toStdString();
    checkManifests();
    EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s));
}

// Links and folders planted in the destination are never followed for our own files: a link at a target name
// is another file there, a link in the staging folder (even under a name of ours) is not ours and stays, named in
// the log, and nothing outside is written.
TEST_F(EndToEndTest, linksAndFoldersInTheDestinationAreNeverWrittenThrough)
{
    const auto files = samplePhone();
    makePhone(files);
    const QString outside = path(u"outside.bin"_s);
    const QByteArray outsideBytes = files[2].bytes; // identical to IMG_0002.JPG
    ASSERT_TRUE(writeFile(outside, outsideBytes));
    QDir().mkpath(destination() + u"/2023"_s);
    QDir().mkpath(destination() + u"/2022/IMG_0001.HEIC"_s); // a folder at a target name
    QDir().mkpath(destination() + u"/.tarvane_staging"_s);
    ASSERT_TRUE(QFile::link(outside, destination() + u"/2023/IMG_0002.JPG"_s));
    ASSERT_TRUE(QFile::link(outside, destination() + u"/.tarvane_staging/1a2b3c4d-3-o3.partial"_s));

    const ProgramRun result = run({u"--move"_s, u"--layout"_s, u"year"_s});
    ASSERT_EQ(result.exitCode, 0) << explain(result);
    EXPECT_EQ(readFile(outside), outsideBytes) << "a file outside the destination was written";
    EXPECT_EQ(readFile(destination() + u"/2023/IMG_0002_1.JPG"_s), files[2].bytes);
    EXPECT_EQ(readFile(destination() + u"/2022/IMG_0001_1.HEIC"_s), files[0].bytes);
    EXPECT_TRUE(QFileInfo(destination() + u"/2023/IMG_0002.JPG"_s).isSymLink());
    EXPECT_EQ(logLines().filter(u"\"renamed\",\"deleted from device; filed by the phone's date: the file has no capture date\""_s).size(), 2) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(logLines().filter(u"\".tarvane_staging/1a2b3c4d-3-o3.partial\",\"\",\"\",\"note\""_s).size(), 1)
        << logLines().join(u'\n').toStdString();
    for (const auto &file : files)
        EXPECT_FALSE(QFileInfo::exists(phone() + u"/storage/"_s + file.path)) << file.path.toStdString();
    EXPECT_TRUE(QFileInfo(destination() + u"/.tarvane_staging/1a2b3c4d-3-o3.partial"_s).isSymLink());
    checkManifests();
}

// A destination that fills up ends the run cleanly: it says so, every log row is whole, and the checksum list
// still checks out. Needs a small file system of its own, which only root can mount. The phone reports no
// sizes, so the run cannot tell beforehand that its files will not fit (with sizes it would not start).
TEST_F(EndToEndTest, aFullDiskEndsTheRunWithEveryRowWhole)
{
    const tarvane::test::SmallFileSystem small(destination(), u"600k"_s);
    if (!small.mounted())
        GTEST_SKIP() << small.failure().toStdString();
    const auto files = samplePhone();
    makePhone(files, {{u"sizeMissing"_s, true}});

    const ProgramRun result = run({u"--move"_s});
    EXPECT_EQ(result.exitCode, 1) << explain(result);
    EXPECT_TRUE(result.out.contains(u"The destination is full: "_s)) << explain(result);
    QStringList lines;
    for (const QString &name : QDir(destination()).entryList({u"transfer-log-*.csv"_s}, QDir::Files))
        lines += QString::fromUtf8(readFile(destination() + u'/' + name)).split(u"\r\n"_s);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeLast(), QString()) << "the log ends in a cut row";
    for (const QString &line : lines.mid(1))
        EXPECT_EQ(line.count(u"\",\""_s), 5) << line.toStdString();
    // Whatever left the phone is in place, byte for byte.
    const auto placed = placedFiles();
    for (const auto &file : files) {
        if (QFileInfo::exists(phone() + u"/storage/"_s + file.path))
            continue;
        const QString name = QFileInfo(file.path).fileName();
        ASSERT_TRUE(placed.contains(name)) << name.toStdString();
        EXPECT_EQ(readFile(destination() + u'/' + placed.at(name)), file.bytes);
    }
    if (!QDir(destination()).entryList({u"transfer-log-*.sha256"_s}, QDir::Files).isEmpty())
        checkManifests();
}

// A folder the phone could not list whole may have listed only half of a group: its files are copied and every
// original of it stays on the phone, whatever else of the phone moves; the log says what the phone did not show.
TEST_F(EndToEndTest, aFolderThePhoneCouldNotListWholeKeepsEveryOriginalOfIt)
{
    std::vector<PhoneFile> files; // five live photos, then one more photo in a folder listed whole
    for (int i = 1; i <= 5; ++i) {
        for (const QString &extension : {u"HEIC"_s, u"MOV"_s}) {
            const QString name = u"IMG_%1.%2"_s.arg(i, 4, 10, QChar(u'0')).arg(extension);
            files.push_back({u"DCIM/100APPLE/"_s + name, bytesOf(name, 3000 + i), u"2023-05-01T10:00:00"_s});
        }
    }
    const PhoneFile elsewhere{u"DCIM/101APPLE/IMG_0101.JPG"_s, bytesOf(u"elsewhere"_s, 4000), u"2023-05-02T10:00:00"_s};
    files.push_back(elsewhere);
    struct Case {
        const char *name;
        QJsonObject fault;
        int listed;               // files of 100APPLE the listing gave
        QString folderDetail;     // the end row about 100APPLE
        QString said;             // what the end line says of it
    };
    const QString stopped = u"the device stopped listing this folder; files it listed were copied and kept on the device"_s;
    const QString stoppedSaid =
        u"; The phone stopped listing the folder DCIM/100APPLE part-way; the files it did not list were not transferred."_s;
    const Case cases[] = {
        {"breaks after 1", {{u"listingBreaksAfter"_s, QJsonObject{{u"DCIM/100APPLE"_s, 1}}}}, 1, stopped, stoppedSaid},
        {"breaks after 5", {{u"listingBreaksAfter"_s, QJsonObject{{u"DCIM/100APPLE"_s, 5}}}}, 5, stopped, stoppedSaid},
        {"breaks after 9", {{u"listingBreaksAfter"_s, QJsonObject{{u"DCIM/100APPLE"_s, 9}}}}, 9, stopped, stoppedSaid},
        {"breaks at once", {{u"listingBreaksAfter"_s, QJsonObject{{u"DCIM/100APPLE"_s, 0}}}}, 0,
         u"the device could not read this folder; the files in it were not transferred"_s,
         u"; The phone could not list the folder DCIM/100APPLE; the files in it were not transferred."_s},
        {"a file it cannot describe", {{u"unreadableObjects"_s, QJsonArray{u"DCIM/100APPLE/IMG_0003.MOV"_s}}}, 9, {},
         u"; The phone could not read a file in DCIM/100APPLE."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(destination()).removeRecursively();
        QDir(phone()).removeRecursively();
        makePhone(files, c.fault);

        const ProgramRun result = run({u"--move"_s});
        EXPECT_EQ(result.exitCode, 3) << explain(result);
        EXPECT_TRUE(result.out.contains(u"Transfer ended: TransferPhase.done"_s)) << explain(result);
        EXPECT_TRUE(result.out.contains(c.said)) << explain(result);

        const std::vector<QStringList> rows = logRows(logLines());
        int kept = 0;
        for (const QStringList &row : rows) {
            if (row[1].startsWith(u"IMG_000"_s)) {
                EXPECT_EQ(row[5], u"kept on device (the device could not list this whole folder); filed by the phone's date: the file has no capture date"_s)
                    << row.join(u',').toStdString();
                ++kept;
            }
        }
        EXPECT_EQ(kept, c.listed);
        const QStringList last = rows.back();
        EXPECT_EQ(last[4], u"failed"_s);
        if (c.folderDetail.isEmpty()) {
            EXPECT_TRUE(last[1].startsWith(u"/Internal Storage/DCIM/100APPLE/"_s)) << last[1].toStdString();
            EXPECT_EQ(last[5], u"the device could not describe this file; it was not transferred"_s);
        } else {
            EXPECT_EQ(last[1], u"/Internal Storage/DCIM/100APPLE"_s);
            EXPECT_EQ(last[5], c.folderDetail);
        }
        // Every original of the folder is still on the phone; the folder listed whole moved.
        for (const auto &file : files) {
            const bool inBrokenFolder = file.path.startsWith(u"DCIM/100APPLE/"_s);
            EXPECT_EQ(QFileInfo::exists(phone() + u"/storage/"_s + file.path), inBrokenFolder) << file.path.toStdString();
        }
        EXPECT_EQ(readFile(destination() + u"/2023/IMG_0101.JPG"_s), elsewhere.bytes);
        expectNothingLost(files);
    }
}

// A headless run ends as its summary would say: 0 only when every file of the run arrived ("Transfer complete"),
// 3 when it finished but files or folders did not ("Finished with problems", said on standard error with one count,
// the log's failed rows), 1 when the phone was unplugged part-way.
TEST_F(EndToEndTest, theExitStatusAgreesWithTheSummarysHeading)
{
    const std::vector<PhoneFile> files{
        {u"DCIM/100APPLE/IMG_0001.JPG"_s, bytesOf(u"1"_s, 4000), u"2023-05-01T10:00:00"_s},
        {u"DCIM/100APPLE/IMG_0002.JPG"_s, bytesOf(u"2"_s, 90000), u"2023-05-01T10:00:00"_s},
        {u"DCIM/101APPLE/IMG_0003.JPG"_s, bytesOf(u"3"_s, 5000), u"2023-05-02T10:00:00"_s},
    };
    const QString problems = u"tarvane: Finished with problems: "_s;
    struct Case {
        const char *name;
        QJsonObject faults;
        bool rerun;       // the same phone once more into the folder the first run filled
        int exitCode;
        QString phase;
        QString said;     // on standard error; empty: no such line
        int failedRows;   // in the log; -1: not looked at
    };
    const Case cases[] = {
        {"all copied", {}, false, 0, u"done"_s, {}, 0},
        {"nothing new", {}, true, 0, u"done"_s, {}, 0},
        {"one read fails", {{u"failReadAfterBytes"_s, 50000}}, false, 3, u"done"_s,
         problems + u"1 file was not transferred and is still on the phone. The log says why: "_s, 1},
        {"every read fails", {{u"failReadAfterBytes"_s, 100}}, false, 3, u"done"_s,
         problems + u"3 files were not transferred and are still on the phone. The log says why: "_s, 3},
        {"a file the phone cannot describe", {{u"unreadableObjects"_s, QJsonArray{u"DCIM/100APPLE/IMG_0002.JPG"_s}}}, false, 3,
         u"done"_s, problems + u"1 file was not transferred and is still on the phone. The log says why: "_s, 1},
        {"a folder the phone cannot list", {{u"unlistableFolders"_s, QJsonArray{u"DCIM/101APPLE"_s}}}, false, 3, u"done"_s,
         problems + u"1 folder was not transferred and is still on the phone. The log says why: "_s, 1},
        {"unplugged", {{u"disconnectAfterFiles"_s, 1}}, false, 1, u"disconnected"_s, {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(destination()).removeRecursively();
        QDir(phone()).removeRecursively();
        makePhone(files, c.faults);
        if (c.rerun) {
            const ProgramRun first = run({u"--copy-only"_s});
            ASSERT_EQ(first.exitCode, 0) << explain(first);
        }

        const ProgramRun result = run({u"--copy-only"_s});
        EXPECT_EQ(result.exitCode, c.exitCode) << explain(result);
        EXPECT_TRUE(result.out.contains(u"Transfer ended: TransferPhase."_s + c.phase + u" - "_s)) << explain(result);
        EXPECT_EQ(result.err.contains(problems), !c.said.isEmpty()) << explain(result);
        if (!c.said.isEmpty()) {
            EXPECT_TRUE(result.err.contains(c.said)) << explain(result);
        }
        if (c.failedRows >= 0) {
            const auto rows = logRows(logLines());
            EXPECT_EQ(std::ranges::count_if(rows, [](const QStringList &row) { return row[4] == u"failed"_s; }), c.failedRows)
                << logLines().join(u'\n').toStdString();
        }
    }
}

TEST_F(EndToEndTest, aNameTooLongOnceNumberedIsShortenedToFitAndLoggedAsRenamed)
{
    // Names of the file system's full 255 bytes, each blocked by another file: "_1" would not fit, so the base
    // gives way (between characters) and the row names the original.
    const QString ascii = QString(251, u'a') + u".JPG"_s;
    const QString accented = u"\u00e9"_s.repeated(125) + u"b.JPG"_s;
    const std::vector<PhoneFile> files = {
        {u"DCIM/100APPLE/"_s + ascii, bytesOf(u"ascii"_s, 5000), u"2023-05-01T10:00:00"_s},
        {u"DCIM/100APPLE/"_s + accented, bytesOf(u"accented"_s, 6000), u"2023-05-02T10:00:00"_s},
    };
    makePhone(files);
    for (const auto &file : files)
        ASSERT_TRUE(writeFile(destination() + u"/2023/"_s + QFileInfo(file.path).fileName(), "another picture"));

    const ProgramRun result = run({u"--move"_s, u"--layout"_s, u"year"_s});
    ASSERT_EQ(result.exitCode, 0) << explain(result);
    const QString asciiPlaced = QString(249, u'a') + u"_1.JPG"_s;
    const QString accentedPlaced = u"\u00e9"_s.repeated(124) + u"_1.JPG"_s;
    EXPECT_EQ(readFile(destination() + u"/2023/"_s + asciiPlaced), files[0].bytes);
    EXPECT_EQ(readFile(destination() + u"/2023/"_s + accentedPlaced), files[1].bytes);
    for (const auto &file : files) {
        EXPECT_EQ(readFile(destination() + u"/2023/"_s + QFileInfo(file.path).fileName()), "another picture");
        EXPECT_FALSE(QFileInfo::exists(phone() + u"/storage/"_s + file.path)) << "moved";
    }
    const std::vector<QStringList> rows = logRows(logLines());
    ASSERT_EQ(rows.size(), 2u) << logLines().join(u'\n').toStdString();
    const std::pair<QString, QString> expected[] = {{ascii, asciiPlaced}, {accented, accentedPlaced}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][4], u"renamed"_s);
        EXPECT_EQ(rows[i][3], expected[i].first);
        EXPECT_TRUE(rows[i][2].endsWith(u"/2023/"_s + expected[i].second)) << rows[i][2].toStdString();
    }
    checkManifests();
}

// Phone names that are not valid UTF-8 (bytes on disk here, as libgphoto2 hands them over): each is placed under
// a valid name with a "renamed" row that shows its bytes escaped, each is read as itself (IMG_\x80 and IMG_\x81
// decode alike but are two files), and a valid name that only looks escaped is the text it is.
TEST_F(EndToEndTest, namesThatAreNotValidTextArePlacedUnderValidNamesAndLoggedEscaped)
{
    const struct {
        std::string bytes; // the name on the phone
        QString shown;     // its renamed_from
        QByteArray content;
    } files[] = {
        {"\xff\xfe.JPG", u"\\xFF\\xFE.JPG"_s, bytesOf(u"ff"_s, 3000)},
        {"IMG_\x80.HEIC", u"IMG_\\x80.HEIC"_s, bytesOf(u"80"_s, 4000)},
        {"IMG_\x81.HEIC", u"IMG_\\x81.HEIC"_s, bytesOf(u"81"_s, 5000)},
        {"a\\xFF.jpg", u"a\\xFF.jpg"_s, bytesOf(u"typed"_s, 6000)},
    };
    const std::filesystem::path folder = std::filesystem::path(phone().toStdString()) / "storage/DCIM/100APPLE";
    std::filesystem::create_directories(folder);
    makePhone({});
    for (const auto &file : files)
        std::ofstream(folder / file.bytes, std::ios::binary).write(file.content.constData(), file.content.size());

    const ProgramRun result = run({u"--move"_s});
    ASSERT_EQ(result.exitCode, 0) << explain(result);
    const std::vector<QStringList> rows = logRows(logLines());
    ASSERT_EQ(rows.size(), std::size(files)) << logLines().join(u'\n').toStdString();
    QStringList placedNames;
    for (const auto &file : files) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const QStringList &r) { return r[3] == file.shown; });
        ASSERT_NE(row, rows.end()) << file.shown.toStdString() << "\n" << logLines().join(u'\n').toStdString();
        EXPECT_EQ((*row)[4], u"renamed"_s);
        EXPECT_TRUE((*row)[5].startsWith(u"deleted from device"_s)) << (*row)[5].toStdString();
        EXPECT_EQ(readFile((*row)[2]), file.content) << (*row)[2].toStdString();
        placedNames << QFileInfo((*row)[2]).fileName();
        EXPECT_FALSE(std::filesystem::exists(folder / file.bytes)) << "moved";
    }
    placedNames.sort();
    EXPECT_EQ(placedNames, QStringList({u"IMG__.HEIC"_s, u"IMG___1.HEIC"_s, u"__.JPG"_s, u"xFF.jpg"_s}));
    // Every name written at the destination is valid UTF-8.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(destination().toStdString())) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(QString::fromUtf8(name).toStdString(), name);
    }
    checkManifests();
}

void EndToEndTest::expectNothingLost(const std::vector<PhoneFile> &files, bool stoppedCleanly) const
{
    const QStringList logs = QDir(destination()).entryList({u"transfer-log-*.csv"_s}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(readFile(destination() + u'/' + logs[0]).endsWith("\r\n")) << "the log ends in a cut row";
    std::set<QString> deleted; // the names on the phone whose rows say so
    for (const QStringList &row : logRows(logLines())) {
        const QString &source = row[1];
        const QString &target = row[2];
        // A JPG copy's row, or a note, is about no original.
        if (row[4] == u"converted"_s || row[4] == u"notConverted"_s || row[4] == u"note"_s)
            continue;
        if (row[5].startsWith(u"deleted from device"_s))
            deleted.insert(source);
        else if (!target.isEmpty())
            deleted.erase(source); // a deletion that did not happen is corrected in a later row
        if (target.isEmpty())
            continue;
        const auto file = std::find_if(files.begin(), files.end(), [&](const PhoneFile &f) { return QFileInfo(f.path).fileName() == source; });
        ASSERT_NE(file, files.end()) << source.toStdString();
        EXPECT_EQ(readFile(target), file->bytes) << target.toStdString() << " is not what its row says";
    }
    for (const auto &file : files) {
        const bool onPhone = QFileInfo::exists(phone() + u"/storage/"_s + file.path);
        const bool saidDeleted = deleted.contains(QFileInfo(file.path).fileName());
        if (!onPhone) {
            EXPECT_TRUE(saidDeleted) << file.path.toStdString() << " left the phone without a row saying so";
        } else if (stoppedCleanly) {
            EXPECT_FALSE(saidDeleted) << file.path.toStdString() << " is on the phone but its row says it was deleted";
        }
    }
    checkManifests();
}

namespace {

// The program starts with the stop signals' default actions, whatever the test runner was started with (under
// nohup, SIGHUP is ignored), except those in `ignored`: env(1) sets them, so nothing runs between fork and exec in
// the test (a sanitizer's runtime does not take that well).
QString signalName(int signal)
{
    return signal == SIGHUP ? u"HUP"_s : signal == SIGINT ? u"INT"_s : u"TERM"_s;
}

QStringList withStopSignals(const QStringList &ignored = {})
{
    QStringList launcher{u"env"_s, u"--default-signal=HUP,INT,TERM"_s};
    if (!ignored.isEmpty())
        launcher << u"--ignore-signal="_s + ignored.join(u',');
    return launcher;
}

} // namespace

// SIGTERM, SIGINT and SIGHUP in the middle of a move stop it as Cancel does: the program ends only after the
// run has cleaned up, with the signal's status, and nothing is lost. A signal ignored from the start stays so.
TEST_F(EndToEndTest, aStopSignalMidMoveCancelsCleanlyAndExitsWithItsStatus)
{
    struct Case {
        int signal;
        const char *name;
        bool exitWhenDone;   // headless, ending with the transfer; otherwise the window stays until the signal
        bool ignoredAtStart; // as nohup starts a program
        int exitCode;
        QString endLine;     // the start of the end line on standard output; empty for none
    };
    const QString cancelled = u"Transfer ended: TransferPhase.cancelled - "_s;
    const Case cases[] = {
        {SIGTERM, "SIGTERM", true, false, 1, cancelled},
        {SIGINT, "SIGINT", true, false, 130, cancelled},
        {SIGHUP, "SIGHUP", true, false, 1, cancelled},
        {SIGTERM, "SIGTERM to the window", false, false, 1, {}},
        {SIGHUP, "SIGHUP under nohup", true, true, 0, u"Transfer ended: TransferPhase.done - "_s},
    };
    const auto files = samplePhone();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(destination()).removeRecursively();
        QDir(phone()).removeRecursively();
        makePhone(files, {{u"readSpeedMBps"_s, 0.3}});
        runOptions = c.exitWhenDone ? QStringList{u"--start"_s, u"--exit-when-done"_s} : QStringList{u"--start"_s};

        QProcess program;
        launcher = withStopSignals(c.ignoredAtStart ? QStringList{signalName(c.signal)} : QStringList{});
        start(program, {u"--move"_s});
        // Mid-transfer: the first file is logged, the next one is on its way.
        ASSERT_TRUE(waitWhileRunning(program, [&] { return logLines().size() >= 2; }))
            << "the transfer never got going: " << program.errorString().toStdString() << program.readAllStandardError().toStdString()
            << program.readAllStandardOutput().toStdString();
        ASSERT_EQ(::kill(pid_t(program.processId()), c.signal), 0);
        const ProgramRun result = finish(program);

        EXPECT_EQ(result.exitCode, c.exitCode) << explain(result);
        EXPECT_EQ(result.out.contains(u"Transfer ended"_s), !c.endLine.isEmpty()) << explain(result);
        if (!c.endLine.isEmpty()) {
            EXPECT_TRUE(result.out.contains(c.endLine)) << explain(result);
        }
        EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s)) << "staging left behind";
        expectNothingLost(files);
    }
}

// The process has taken the signal: it is no longer pending (Linux lists pending signals in /proc). Two of the
// same signal sent while the first is pending would be taken as one.
bool signalTaken(qint64 pid, int signal)
{
    for (int i = 0; i < 5000; ++i) {
        QFile status(u"/proc/%1/status"_s.arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        bool pending = false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("ShdPnd:") || line.startsWith("SigPnd:"))
                pending = pending || (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1) & 1) != 0;
        }
        if (!pending)
            return true;
        QThread::usleep(200);
    }
    return false;
}

// A second signal while the first is honoured ends the program at once, with the first one's status and without
// its end line; no original is lost, and the next run removes what it left in staging and finishes the move.
TEST_F(EndToEndTest, aSecondStopSignalEndsTheProgramAtOnceAndTheNextRunFinishesTheMove)
{
    const auto files = samplePhone();
    makePhone(files, {{u"readSpeedMBps"_s, 0.3}});

    QProcess program;
    launcher = withStopSignals();
    start(program, {u"--move"_s});
    ASSERT_TRUE(waitWhileRunning(program, [&] { return logLines().size() >= 2; })) << "the transfer never got going";
    // Ctrl+C twice.
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGINT), 0);
    ASSERT_TRUE(signalTaken(program.processId(), SIGINT));
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGINT), 0);
    const ProgramRun stopped = finish(program);
    EXPECT_EQ(stopped.exitCode, 130) << explain(stopped);
    EXPECT_FALSE(stopped.out.contains(u"Transfer ended"_s)) << explain(stopped);
    EXPECT_TRUE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s)) << "it ended before its clean-up";
    expectNothingLost(files, false);

    const ProgramRun rerun = run({u"--move"_s});
    ASSERT_EQ(rerun.exitCode, 0) << explain(rerun);
    expectMovedAndPlaced(files);
    EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s));
}

// A folder inside a staging folder would have its photos taken for a killed run's leftovers by any later run there:
// it is refused before anything is written, and nothing leaves the phone.
TEST_F(EndToEndTest, aFolderInsideAStagingFolderIsRefusedBeforeAnythingIsWritten)
{
    const auto files = samplePhone();
    makePhone(files);
    const QString inside = destination() + u"/.tarvane_staging"_s;

    const ProgramRun result = run({u"--destination"_s, inside, u"--move"_s, u"--layout"_s, u"flat"_s});
    EXPECT_EQ(result.exitCode, 2) << explain(result);
    EXPECT_TRUE(result.err.contains(u"Choose a folder outside .tarvane_staging."_s)) << explain(result);
    EXPECT_FALSE(QFileInfo::exists(inside));
    for (const auto &file : files)
        EXPECT_TRUE(QFileInfo::exists(phone() + u"/storage/"_s + file.path)) << file.path.toStdString();
}

// The destination renamed, removed, or its staging folder swapped for a link while a move runs: the run ends with
// one plain message and status 1, nothing is written where the link points, every row written so far is whole in
// the log the run held, and every original that left the phone is in a placed file its row names.
TEST_F(EndToEndTest, aDestinationChangedDuringAMoveEndsItWithoutLosingOrWritingElsewhere)
{
    struct Case {
        const char *name;
        std::function<void(const QString &dest, const QString &elsewhere)> change;
        QString heldFolder; // where the run's folder is afterwards; empty when it is gone
    };
    const Case cases[] = {
        {"renamed", [](const QString &d, const QString &) { QDir().rename(d, d + u"-moved"_s); }, u"photos-moved"_s},
        {"removed", [](const QString &d, const QString &) { QDir(d).removeRecursively(); }, {}},
        {"staging folder swapped for a link",
         [](const QString &d, const QString &e) {
             QDir().rename(d + u"/.tarvane_staging"_s, d + u"/old-staging"_s);
             QFile::link(e, d + u"/.tarvane_staging"_s);
         },
         u"photos"_s},
    };
    const auto files = samplePhone();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : {u"photos"_s, u"photos-moved"_s, u"elsewhere"_s})
            QDir(path(name)).removeRecursively();
        QDir(phone()).removeRecursively();
        QDir().mkpath(path(u"elsewhere"_s));
        makePhone(files, {{u"readSpeedMBps"_s, 0.3}});

        QProcess program;
        start(program, {u"--move"_s});
        ASSERT_TRUE(waitWhileRunning(program, [&] { return logLines().size() >= 2; })) << "the transfer never got going";
        c.change(destination(), path(u"elsewhere"_s));
        const ProgramRun result = finish(program);

        EXPECT_EQ(result.exitCode, 1) << explain(result);
        EXPECT_TRUE(result.out.contains(u"The destination folder was moved or removed during the transfer."_s)) << explain(result);
        EXPECT_TRUE(QDir(path(u"elsewhere"_s)).isEmpty()) << "something was written through the link";
        EXPECT_TRUE(c.heldFolder == u"photos"_s || !QFileInfo::exists(destination())) << "the destination was made anew";
        if (c.heldFolder.isEmpty())
            continue;
        QStringList lines;
        for (const QString &name : QDir(path(c.heldFolder)).entryList({u"transfer-log-*.csv"_s}, QDir::Files))
            lines += QString::fromUtf8(readFile(path(c.heldFolder) + u'/' + name)).split(u"\r\n"_s, Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.front(), u"time,source,target,renamed_from,outcome,detail"_s);
        std::set<QString> deleted;
        for (const QStringList &row : logRows(lines)) {
            if (row[5] == u"deleted from device; filed by the phone's date: the file has no capture date"_s)
                deleted.insert(row[1]);
        }
        for (const auto &file : files) {
            const QString name = QFileInfo(file.path).fileName();
            if (QFileInfo::exists(phone() + u"/storage/"_s + file.path))
                continue;
            EXPECT_TRUE(deleted.contains(name)) << name.toStdString();
            QDirIterator placed(path(c.heldFolder), {name}, QDir::Files, QDirIterator::Subdirectories);
            ASSERT_TRUE(placed.hasNext()) << name.toStdString();
            EXPECT_EQ(readFile(placed.next()), file.bytes) << name.toStdString();
        }
    }
}

// Killed (-9) during a move with conversion on, then run again: every original that left the phone has its row, the
// JPGs under way leave nothing the next run does not remove, and the next run finishes the move.
TEST_F(EndToEndTest, aMoveWithConversionKilledMidRunLosesNoRowAndTheNextRunFinishesIt)
{
    std::vector<PhoneFile> files;
    for (int i = 1; i <= 8; ++i) {
        const QString name = u"IMG_%1.HEIC"_s.arg(i, 4, 10, QChar(u'0'));
        const QImage pixels = tarvane::sample::drawPhoto(quint64(i), u"kill"_s, 400000);
        files.push_back({u"DCIM/100APPLE/"_s + name, tarvane::sample::encodeHeic({.pixels = pixels}), u"2023-06-02T08:30:00"_s});
    }
    makePhone(files, {{u"readSpeedMBps"_s, 1.0}});

    QProcess program;
    start(program, {u"--move"_s, u"--convert-heic"_s});
    ASSERT_TRUE(waitWhileRunning(program, [&] { return logLines().filter(u"deleted from device"_s).size() >= 3; }))
        << "the move never got going";
    program.kill();
    program.waitForFinished();
    expectNothingLost(files, false);

    const ProgramRun rerun = run({u"--move"_s, u"--convert-heic"_s});
    ASSERT_EQ(rerun.exitCode, 0) << explain(rerun);
    expectMovedAndPlaced(files);
    EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s)) << "a killed run's staging files stayed";
    QDirIterator leftovers(destination(), {u"*.tarvane-part"_s, u"*.partial"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(leftovers.hasNext()) << leftovers.next().toStdString();
    checkManifests();
}

// Killed (-9) three times during a move with a backup folder, then run to its end: at every moment each original
// that left the phone lies byte for byte in both folders, and both folders' checksum lists check.
TEST_F(EndToEndTest, aMoveWithABackupFolderKilledThreeTimesLosesNothingInEitherFolder)
{
    std::vector<PhoneFile> files;
    for (int i = 1; i <= 12; ++i)
        files.push_back({u"DCIM/100APPLE/IMG_%1.JPG"_s.arg(i, 4, 10, QChar(u'0')), bytesOf(u"backup %1"_s.arg(i), 150000), u"2023-06-02T08:30:00"_s});
    makePhone(files, {{u"readSpeedMBps"_s, 1.0}});
    const QString backup = path(u"backup"_s);
    const auto copyIn = [](const QString &folder, const QString &name) -> QByteArray {
        QDirIterator found(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
        return found.hasNext() ? readFile(found.next()) : QByteArray();
    };
    const auto expectGoneOnlyWhenInBoth = [&] {
        for (const auto &file : files) {
            if (QFileInfo::exists(phone() + u"/storage/"_s + file.path))
                continue;
            const QString name = QFileInfo(file.path).fileName();
            EXPECT_EQ(copyIn(destination(), name), file.bytes) << name.toStdString();
            EXPECT_EQ(copyIn(backup, name), file.bytes) << name.toStdString() << " in the backup";
        }
    };

    for (const int deletions : {1, 4, 7}) {
        SCOPED_TRACE(deletions);
        QProcess program;
        start(program, {u"--move"_s, u"--backup"_s, backup});
        ASSERT_TRUE(waitWhileRunning(program, [&] { return logLines().filter(u"deleted from device"_s).size() >= deletions; }))
            << "the move never got that far";
        program.kill();
        program.waitForFinished();
        expectGoneOnlyWhenInBoth();
    }

    const ProgramRun rest = run({u"--move"_s, u"--backup"_s, backup});
    ASSERT_EQ(rest.exitCode, 0) << explain(rest);
    expectMovedAndPlaced(files);
    expectGoneOnlyWhenInBoth();
    checkManifests();
    checkManifests(backup);
    EXPECT_FALSE(QFileInfo::exists(backup + u"/.tarvane_staging"_s)) << "a killed run's staging files stayed";
}

// A file larger than the destination can hold in one file (FAT32 stops at 4 GiB; here the process's file size limit
// stands in for it, and the write fails the same way) fails alone with a plain reason and keeps its original; the
// rest of the phone moves.
TEST_F(EndToEndTest, aFileTooLargeForTheDriveFailsAloneWithAPlainReason)
{
    const std::vector<PhoneFile> files = {
        {u"DCIM/100APPLE/IMG_0001.MOV"_s, bytesOf(u"big"_s, 600000), u"2023-05-01T10:00:00"_s},
        {u"DCIM/100APPLE/IMG_0002.JPG"_s, bytesOf(u"small"_s, 20000), u"2023-05-02T10:00:00"_s},
    };
    makePhone(files);
    launcher = {u"prlimit"_s, u"--fsize=300000"_s};

    const ProgramRun result = run({u"--move"_s});
    EXPECT_EQ(result.exitCode, 3) << explain(result);
    const std::vector<QStringList> rows = logRows(logLines());
    ASSERT_EQ(rows.size(), 2u) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(rows[0][1], u"IMG_0001.MOV"_s);
    EXPECT_EQ(rows[0][4], u"failed"_s);
    EXPECT_EQ(rows[0][5], u"copy failed: the file is larger than the destination drive can hold in one file (FAT32 drives hold up to 4 GB a file)"_s);
    EXPECT_EQ(rows[1][5], u"deleted from device; filed by the phone's date: the file has no capture date"_s);
    EXPECT_TRUE(QFileInfo::exists(phone() + u"/storage/"_s + files[0].path));
    EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s));
}

// The program onto an exFAT drive mounted through exfat-fuse, as many desktops mount SD cards and USB drives: a
// copy, a rerun after the drive was plugged in again that reads nothing, and a move; IMG_0001.HEIC and
// img_0001.heic, one name on this drive, never overwrite each other.
TEST_F(EndToEndTest, anExfatDriveTakesACopyARerunAndAMove)
{
    tarvane::test::FuseDrive drive(tarvane::test::FuseDrive::Format::exfat, path(u"drive.img"_s), destination());
    if (!drive.available())
        GTEST_SKIP() << drive.why().toStdString();
    ASSERT_TRUE(drive.mounted()) << drive.failure().toStdString();
    std::vector<PhoneFile> files = samplePhone();
    files.push_back({u"DCIM/100APPLE/img_0001.heic"_s, bytesOf(u"lower"_s, 50000), u"2022-12-31T23:59:58"_s});
    makePhone(files);

    const ProgramRun copy = run({u"--copy-only"_s});
    ASSERT_EQ(copy.exitCode, 0) << explain(copy);
    EXPECT_EQ(readFile(destination() + u"/2022/IMG_0001.HEIC"_s), files[0].bytes);
    EXPECT_EQ(readFile(destination() + u"/2022/img_0001_1.heic"_s), files.back().bytes);

    ASSERT_TRUE(drive.remount()) << drive.failure().toStdString();
    const ProgramRun rerun = run({u"--copy-only"_s});
    ASSERT_EQ(rerun.exitCode, 0) << explain(rerun);
    EXPECT_TRUE(rerun.out.contains(u"copied 0, already present 7"_s)) << explain(rerun);
    EXPECT_EQ(logLines().filter(u"already at the destination (same name, size and date)"_s).size(), 7);

    const ProgramRun move = run({u"--move"_s});
    ASSERT_EQ(move.exitCode, 0) << explain(move);
    for (const auto &file : files)
        EXPECT_FALSE(QFileInfo::exists(phone() + u"/storage/"_s + file.path)) << file.path.toStdString();
    EXPECT_EQ(readFile(destination() + u"/2022/img_0001_1.heic"_s), files.back().bytes);
    checkManifests();
}

// One folder under two spellings on an exFAT drive (exfat-fuse gives each its own inode): a backup that is the
// destination under another name is refused before anything is read or written, and two moves into the folder
// under two spellings never both run.
TEST_F(EndToEndTest, oneFolderUnderTwoSpellingsOnAnExfatDriveIsOneFolder)
{
    tarvane::test::FuseDrive drive(tarvane::test::FuseDrive::Format::exfat, path(u"drive.img"_s), path(u"drive"_s));
    if (!drive.available())
        GTEST_SKIP() << drive.why().toStdString();
    ASSERT_TRUE(drive.mounted()) << drive.failure().toStdString();
    const auto files = samplePhone();
    makePhone(files, {{u"readSpeedMBps"_s, 0.3}});
    destinationPath = path(u"drive/SameFolder"_s);
    const QString otherSpelling = path(u"drive/SAMEFOLDER"_s);
    const auto expectRefusedAsBackup = [&](const char *when) {
        const ProgramRun refused = run({u"--move"_s, u"--backup"_s, otherSpelling});
        EXPECT_EQ(refused.exitCode, 2) << when << explain(refused);
        EXPECT_TRUE(refused.err.contains(u"The backup folder is the destination folder under another name."_s)) << when << explain(refused);
        for (const auto &file : files)
            EXPECT_TRUE(QFileInfo::exists(phone() + u"/storage/"_s + file.path)) << when << file.path.toStdString();
        EXPECT_TRUE(QDir(destination()).entryList({u"transfer-log-*.csv"_s}).isEmpty()) << when;
    };
    expectRefusedAsBackup("before the folder is made");
    ASSERT_TRUE(QDir().mkpath(destination()));
    expectRefusedAsBackup("once it is there");

    const QString secondPhone = path(u"phone2"_s);
    const std::vector<PhoneFile> secondFiles = {{u"DCIM/100APPLE/IMG_0009.HEIC"_s, bytesOf(u"other"_s, 150000), u"2022-12-31T23:59:58"_s}};
    makePhoneAt(secondPhone, secondFiles);
    QProcess first;
    start(first, {u"--move"_s});
    ASSERT_TRUE(waitWhileRunning(first, [&] { return !QDir(destination()).entryList({u"transfer-log-*.csv"_s}).isEmpty(); }))
        << "the first transfer never started";
    destinationPath = otherSpelling;
    const ProgramRun second = run({u"--move"_s}, kProgram, [&](QProcessEnvironment &environment) {
        environment.insert(u"TARVANE_SIMULATED_DEVICES"_s, secondPhone);
    });
    EXPECT_EQ(second.exitCode, 2) << explain(second);
    EXPECT_TRUE(second.err.contains(u"Another transfer is using this folder."_s)) << explain(second);
    EXPECT_TRUE(QFileInfo::exists(secondPhone + u"/storage/"_s + secondFiles[0].path));

    destinationPath = path(u"drive/SameFolder"_s);
    const ProgramRun firstEnd = finish(first);
    ASSERT_EQ(firstEnd.exitCode, 0) << explain(firstEnd);
    expectMovedAndPlaced(files);
    checkManifests();
    EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s));
}

namespace {

// The sample generator's phone: files that carry the dates they were taken, the phone's dates often years later and
// its videos' in UTC, a live photo across midnight UTC.
tarvane::sample::SamplePlan writeSamplePhone(const QString &folder, std::vector<PhoneFile> &files, double speedMBps = 40)
{
    tarvane::sample::SampleOptions options;
    options.outDir = folder;
    options.count = 45;
    options.sizeScale = 0.01;
    options.seed = 7;
    options.filesPerFolder = 30;
    options.speedMBps = speedMBps;
    const tarvane::sample::SamplePlan plan = tarvane::sample::planSample(options);
    const tarvane::sample::WriteResult written = tarvane::sample::writeSample(plan, folder);
    EXPECT_TRUE(written.error.isEmpty()) << written.error.toStdString();
    for (const tarvane::sample::PlannedFile &file : plan.files) {
        if (file.path.startsWith(u"DCIM/"_s))
            files.push_back({file.path, readFile(folder + u"/storage/"_s + file.path), file.modified.value_or(QString())});
    }
    return plan;
}

void addToDeviceJson(const QString &folder, const QString &key, const QJsonValue &value)
{
    QFile read(folder + u"/device.json"_s);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    QJsonObject settings = QJsonDocument::fromJson(read.readAll()).object();
    read.close();
    settings.insert(key, value);
    QSaveFile json(folder + u"/device.json"_s);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(QJsonDocument(settings).toJson());
    ASSERT_TRUE(json.commit());
}

} // namespace

TEST_F(EndToEndTest, theSamplePhoneIsFiledByTheDaysItsPicturesWereTakenAndARerunReadsNothing)
{
    std::vector<PhoneFile> files;
    const tarvane::sample::SamplePlan plan = writeSamplePhone(phone(), files);
    const ProgramRun first = run({u"--copy-only"_s, u"--layout"_s, u"day"_s});
    ASSERT_EQ(first.exitCode, 0) << explain(first);
    const auto placed = placedFiles();

    // Every file of a dated capture in the folder of the day it was taken, as its own clock showed it.
    int yearsOff = 0;
    bool sawLatePair = false;
    for (const tarvane::sample::PlannedCapture &capture : plan.captures) {
        if (!capture.captured || !capture.hasDate)
            continue;
        const QString day = capture.captured->date().toString(Qt::ISODate);
        for (const QString &name : capture.mediaNames) {
            ASSERT_TRUE(placed.contains(name)) << name.toStdString();
            EXPECT_EQ(placed.at(name), day + u'/' + name) << "taken " << capture.captured->toString(Qt::ISODate).toStdString();
            const auto file = std::ranges::find_if(files, [&](const PhoneFile &f) { return f.path == capture.folder + u'/' + name; });
            ASSERT_NE(file, files.end());
            const QDate phoneDate = QDateTime::fromString(file->date, Qt::ISODate).date();
            yearsOff += phoneDate.year() > capture.captured->date().year() ? 1 : 0;
        }
        // The live photo taken at 23:30 west of UTC, its video dated the next day by the phone: one folder.
        if (capture.kind == tarvane::sample::CaptureKind::livePhoto && capture.captured->time().hour() == 23)
            sawLatePair = true;
    }
    EXPECT_TRUE(sawLatePair);
    EXPECT_GT(yearsOff, 0) << "no file the phone dates in a later year than it was taken";

    // Again, on a phone that now fails every read: every file is recognised without one.
    addToDeviceJson(phone(), u"failReadAfterBytes"_s, 0);
    const ProgramRun second = run({u"--copy-only"_s, u"--layout"_s, u"day"_s});
    // Only a file the phone gives no date is read again (there is nothing to compare without one), and fails.
    const auto datedPlaced = std::ranges::count_if(files, [&](const PhoneFile &f) {
        return !f.date.isEmpty() && placed.contains(QFileInfo(f.path).fileName());
    });
    EXPECT_EQ(placedFiles(), placed);
    EXPECT_TRUE(second.out.contains(u"copied 0, already present %1,"_s.arg(datedPlaced))) << explain(second);
    EXPECT_EQ(logLines().filter(u"\"alreadyPresent\",\"already at the destination"_s).size(), qsizetype(datedPlaced));
}

// Killed (-9) during a move of the sample phone, whose groups are filed by the dates they were taken: every original
// that left the phone is in the destination byte for byte, after the kill and after a rerun.
TEST_F(EndToEndTest, aMoveOfTheSamplePhoneKilledMidRunLosesNoOriginalThroughARerun)
{
    std::vector<PhoneFile> files;
    (void)writeSamplePhone(phone(), files, 1.0);
    QProcess program;
    start(program, {u"--move"_s, u"--layout"_s, u"day"_s});
    ASSERT_TRUE(waitWhileRunning(program, [&] { return logLines().filter(u"deleted from device"_s).size() >= 3; }))
        << "the move never got going";
    program.kill();
    program.waitForFinished();
    expectNothingLost(files, false);

    // The sample phone keeps some files the run cannot take (sidecars, a file it cannot describe): they stay.
    const ProgramRun rerun = run({u"--move"_s, u"--layout"_s, u"day"_s});
    ASSERT_TRUE(rerun.out.contains(u"Transfer ended: TransferPhase.done"_s)) << explain(rerun);
    const auto placed = placedFiles();
    int gone = 0;
    for (const PhoneFile &file : files) {
        if (QFileInfo::exists(phone() + u"/storage/"_s + file.path))
            continue;
        ++gone;
        const QString name = QFileInfo(file.path).fileName();
        ASSERT_TRUE(placed.contains(name)) << name.toStdString() << " left the phone and is nowhere";
        EXPECT_EQ(readFile(destination() + u'/' + placed.at(name)), file.bytes) << name.toStdString();
    }
    EXPECT_GT(gone, 3);
    checkManifests();
}
