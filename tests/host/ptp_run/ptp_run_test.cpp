// The real program, headless, copying off libgphoto2's virtual PTP camera files whose capture dates are years
// before the dates the camera gives them: each group lands whole in the folder of the day it was taken, and a
// second run reads nothing. The virtual camera names a format only for a few extensions (JPG among them, not
// HEIC or MOV), and libgphoto2's ptp2 driver refuses to send a file of no format: the groups here are pictures
// with their edited twins, the twin dated by the camera a day after its original.
#include "support/file_maker.h"
#include "tests/devices/gphoto2/ptp_camera/ptp_camera.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvane {
namespace {

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

const QString kBuild = QStringLiteral(TARVANE_PTP_CAMERA_BUILD);
const QString kProgram = QStringLiteral(TARVANE_PROGRAM);
const QString kFolder = u"DCIM/100APPLE/"_s;

struct Taken {
    QString name;
    QString original;   // DateTimeOriginal as the camera's clock showed it
    QString offset;     // OffsetTimeOriginal
    QString cameraDate; // the date the virtual camera gives the file, years later
    QString day;        // the folder it belongs in
    QString group;      // the name of its group's primary
};

// West of UTC late in the evening, east of UTC early in the morning (the previous day in UTC), and a group whose
// twin the camera dates the next day.
const std::vector<Taken> kTaken = {
    {u"IMG_0001.JPG"_s, u"2019:06:01 23:30:00"_s, u"-07:00"_s, u"2023-09-14T10:00:00"_s, u"2019-06-01"_s, u"IMG_0001.JPG"_s},
    {u"IMG_0002.JPG"_s, u"2020:05:07 01:10:00"_s, u"+09:00"_s, u"2024-01-02T00:00:00"_s, u"2020-05-07"_s, u"IMG_0002.JPG"_s},
    {u"IMG_0003.JPG"_s, u"2018:12:31 23:59:30"_s, u"+01:00"_s, u"2025-03-03T12:00:00"_s, u"2018-12-31"_s, u"IMG_0003.JPG"_s},
    {u"IMG_E0003.JPG"_s, u"2018:12:31 23:59:30"_s, u"+01:00"_s, u"2025-03-04T12:00:00"_s, u"2018-12-31"_s, u"IMG_0003.JPG"_s},
};

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

std::string explain(const ProgramRun &run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out.toStdString() + "\nstderr:\n" + run.err.toStdString();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PtpRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto reason = devices::test::PtpCamera::unavailable())
            GTEST_SKIP() << *reason;
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(QDir().mkpath(temp.filePath(u"made"_s)));
        ASSERT_TRUE(QDir().mkpath(temp.filePath(u"home"_s)));
    }

    // The files, made by exiftool, on the camera with the dates it gives them.
    void plugInCamera()
    {
        const test::FileMaker maker(temp.filePath(u"made"_s));
        std::vector<devices::test::FixtureFile> files;
        for (const Taken &taken : kTaken) {
            const QString made = maker.tagged(taken.name, {u"-DateTimeOriginal="_s + taken.original,
                                                           u"-OffsetTimeOriginal="_s + taken.offset});
            bytes[taken.name] = readFile(made);
            ASSERT_FALSE(bytes[taken.name].isEmpty()) << taken.name.toStdString();
            files.push_back({(kFolder + taken.name).toStdString(), bytes[taken.name].toStdString()});
        }
        camera.emplace(files);
        // The camera gives a file's modification time as UTC fields, which the program (in UTC here) reads as is.
        for (const Taken &taken : kTaken)
            setCameraDate(taken.name, taken.cameraDate);
    }

    static void setCameraDate(const QString &name, const QString &date)
    {
        const fs::path path = devices::test::PtpCamera::folder() / (kFolder + name).toStdString();
        const std::time_t time = QDateTime::fromString(date, Qt::ISODate).toUTC().toSecsSinceEpoch();
        const struct timespec times[2] = {{time, 0}, {time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // The real program, headless, on the virtual camera alone (no simulated phones, none of this machine's
    // cameras), with a home and settings of its own.
    ProgramRun runProgram() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"TZ"_s, u"UTC"_s);
        environment.insert(u"HOME"_s, temp.filePath(u"home"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, temp.filePath(u"config"_s));
        environment.insert(u"TARVANE_GPHOTO2_PORTS"_s, u"usb:001,001"_s);
        environment.insert(u"TARVANE_USB_DEVICE_NODES"_s, kBuild + u"/dev-bus-usb"_s);
        const QString libraries = environment.value(u"LD_LIBRARY_PATH"_s);
        environment.insert(u"LD_LIBRARY_PATH"_s, kBuild + u"/prefix/lib"_s + (libraries.isEmpty() ? QString() : u':' + libraries));
        environment.remove(u"TARVANE_SIMULATED_DEVICES"_s);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(kProgram, {u"--destination"_s, destination(), u"--start"_s, u"--exit-when-done"_s,
                                 u"--copy-only"_s, u"--layout"_s, u"day"_s});
        ProgramRun run;
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the program did not finish";
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QString destination() const { return temp.filePath(u"Pictures"_s); }

    // Every file below the destination's dated folders, by name, except logs and staging.
    std::map<QString, QString> placedFiles() const
    {
        std::map<QString, QString> placed;
        for (QDirIterator it(destination(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString relative = QDir(destination()).relativeFilePath(it.next());
            if (!relative.startsWith(u"transfer-log-"_s))
                placed[QFileInfo(relative).fileName()] = relative;
        }
        return placed;
    }

    QStringList logLines() const
    {
        QStringList lines;
        for (const QString &name : QDir(destination()).entryList({u"transfer-log-*.csv"_s}, QDir::Files, QDir::Name))
            lines += QString::fromUtf8(readFile(destination() + u'/' + name)).split(u"\r\n"_s, Qt::SkipEmptyParts);
        return lines;
    }

    QTemporaryDir temp;
    std::map<QString, QByteArray> bytes;
    std::optional<devices::test::PtpCamera> camera;
};

TEST_F(PtpRunTest, eachGroupLandsWholeInTheFolderOfTheDayItWasTakenAndARerunReadsNothing)
{
    plugInCamera();
    const ProgramRun first = runProgram();
    ASSERT_EQ(first.exitCode, 0) << explain(first);
    EXPECT_TRUE(first.out.contains(u"copied %1,"_s.arg(kTaken.size()))) << explain(first);

    const auto placed = placedFiles();
    EXPECT_EQ(placed.size(), kTaken.size()) << explain(first);
    for (const Taken &taken : kTaken) {
        ASSERT_TRUE(placed.contains(taken.name)) << taken.name.toStdString() << "\n" << explain(first);
        EXPECT_EQ(placed.at(taken.name), taken.day + u'/' + taken.name) << "taken " << taken.original.toStdString();
        EXPECT_EQ(readFile(destination() + u'/' + placed.at(taken.name)), bytes.at(taken.name)) << taken.name.toStdString();
        // Each file of a group is filed where its primary's capture date says, whatever the camera dates it.
        EXPECT_EQ(QFileInfo(placed.at(taken.name)).path(), QFileInfo(placed.at(taken.group)).path());
    }
    EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s));

    // Again, with every file's bytes on the camera changed but its name, size and date kept: a run that read any
    // of them would find them different from what it placed, and copy them again under other names.
    camera.reset();
    std::map<QString, QByteArray> changed;
    for (const Taken &taken : kTaken)
        changed[taken.name] = QByteArray(bytes.at(taken.name).size(), 'x');
    std::vector<devices::test::FixtureFile> files;
    for (const Taken &taken : kTaken)
        files.push_back({(kFolder + taken.name).toStdString(), changed.at(taken.name).toStdString()});
    camera.emplace(files);
    for (const Taken &taken : kTaken)
        setCameraDate(taken.name, taken.cameraDate);
    const ProgramRun second = runProgram();
    ASSERT_EQ(second.exitCode, 0) << explain(second);
    EXPECT_TRUE(second.out.contains(u"copied 0, already present %1,"_s.arg(kTaken.size()))) << explain(second);
    EXPECT_EQ(placedFiles(), placed);
    for (const Taken &taken : kTaken)
        EXPECT_EQ(readFile(destination() + u'/' + placed.at(taken.name)), bytes.at(taken.name)) << taken.name.toStdString();
    // The first run's rows and the second's, in whichever of the logs each run wrote.
    const QStringList rows = logLines();
    EXPECT_EQ(rows.filter(u"\"copiedOnly\",\"kept on device (copy-only mode)\""_s).size(), qsizetype(kTaken.size()))
        << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows.filter(u"\"alreadyPresent\",\"already at the destination"_s).size(), qsizetype(kTaken.size()))
        << rows.join(u'\n').toStdString();
}

} // namespace
} // namespace tarvane
