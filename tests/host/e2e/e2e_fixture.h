#pragma once

// The fixture of the whole-program tests: a simulated phone written into a temporary folder, and the real program
// run headless on it with a private home, so that nothing of the user's is read or written.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kProgram = QStringLiteral(TARVANE_PROGRAM);

// One file on the simulated phone: its path below storage/, its bytes and its date.
struct PhoneFile {
    QString path;
    QByteArray bytes;
    QString date;  // ISO local date-time, e.g. 2023-05-01T10:00:00
};

inline QByteArray bytesOf(const QString &seed, int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; bytes.size() < size; ++i)
        bytes += QCryptographicHash::hash((seed + QString::number(i)).toUtf8(), QCryptographicHash::Sha256);
    bytes.truncate(size);
    return bytes;
}

// A phone with three groups in two years: a live photo (still + movie), a single picture, and an
// edited picture with its original and edit description.
inline std::vector<PhoneFile> samplePhone()
{
    const QString folder = u"DCIM/100APPLE/"_s;
    return {
        {folder + u"IMG_0001.HEIC"_s, bytesOf(u"1h"_s, 150000), u"2022-12-31T23:59:58"_s},
        {folder + u"IMG_0001.MOV"_s, bytesOf(u"1m"_s, 400000), u"2022-12-31T23:59:58"_s},
        {folder + u"IMG_0002.JPG"_s, bytesOf(u"2j"_s, 90000), u"2023-05-01T10:00:00"_s},
        {folder + u"IMG_0003.HEIC"_s, bytesOf(u"3h"_s, 120000), u"2023-06-02T08:30:00"_s},
        {folder + u"IMG_E0003.HEIC"_s, bytesOf(u"3e"_s, 130000), u"2023-06-02T08:30:00"_s},
        {folder + u"IMG_0003.AAE"_s, bytesOf(u"3a"_s, 700), u"2023-06-02T08:30:00"_s},
    };
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(u"runtime"_s);
        QFile::setPermissions(path(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path(const QString &relative) const { return root.filePath(relative); }
    QString phone() const { return path(u"phone"_s); }
    QString destination() const { return destinationPath.isEmpty() ? path(u"photos"_s) : destinationPath; }

    void makePhone(const std::vector<PhoneFile> &files, QJsonObject settings = {}) { makePhoneAt(phone(), files, std::move(settings)); }

    void makePhoneAt(const QString &folder, const std::vector<PhoneFile> &files, QJsonObject settings = {})
    {
        for (const auto &file : files)
            ASSERT_TRUE(writeFile(folder + u"/storage/"_s + file.path, file.bytes));
        writeSettings(folder, files, std::move(settings));
    }

    // The phone's device.json: its name, the files' dates, and settings.
    static void writeSettings(const QString &folder, const std::vector<PhoneFile> &files, QJsonObject settings)
    {
        QJsonObject dates;
        for (const auto &file : files)
            dates.insert(file.path, QJsonObject{{u"created"_s, file.date}, {u"modified"_s, file.date}});
        settings.insert(u"friendlyName"_s, u"Test iPhone"_s);
        settings.insert(u"dates"_s, dates);
        // Whole or not at all: a program that is running may read it at any moment.
        QSaveFile json(folder + u"/device.json"_s);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(settings).toJson());
        ASSERT_TRUE(json.commit());
    }

    ProgramRun run(const QStringList &extra, const QString &program = kProgram,
                   const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        QProcess process;
        start(process, extra, program, adjust);
        return finish(process);
    }

    // Starts the program on the test's phone and destination without waiting for it.
    void start(QProcess &process, const QStringList &extra, const QString &program = kProgram,
               const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"TARVANE_SIMULATED_DEVICES"_s, phone());
        // Stored settings go to a private home, never the user's.
        environment.insert(u"HOME"_s, path(u"home"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, path(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, path(u"runtime"_s));
        if (adjust)
            adjust(environment);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(root.path());
        // The test's destination, unless the test gives one: an option is given once.
        const bool ownDestination = std::any_of(extra.begin(), extra.end(), [](const QString &argument) {
            return argument == u"--destination"_s || argument.startsWith(u"--destination="_s);
        });
        const QStringList arguments = (ownDestination ? QStringList{} : QStringList{u"--destination"_s, destination()}) + runOptions + extra;
        if (launcher.isEmpty())
            process.start(program, arguments);
        else
            process.start(launcher.front(), launcher.mid(1) + QStringList{program} + arguments);
    }

    static ProgramRun finish(QProcess &process)
    {
        ProgramRun result;
        if (!process.waitForFinished(180000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the program did not finish";
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        // The toolkit's main thread is the first that uses it: a device thread started too early took that role
        // and the program then crashed as it exited, now and then.
        EXPECT_FALSE(result.err.contains(u"was not created in the main() thread"_s)) << result.err.toStdString();
        return result;
    }

    // Every file below the destination's dated folders, by name, except logs and staging.
    std::map<QString, QString> placedFiles() const
    {
        std::map<QString, QString> placed;
        QDirIterator it(destination(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString relative = QDir(destination()).relativeFilePath(file);
            if (!relative.startsWith(u"transfer-log-"_s))
                placed[QFileInfo(file).fileName()] = relative;
        }
        return placed;
    }

    // Checks that each file left the phone and lies, byte for byte, in the destination; returns placedFiles().
    std::map<QString, QString> expectMovedAndPlaced(const std::vector<PhoneFile> &files) const
    {
        const auto placed = placedFiles();
        for (const auto &file : files) {
            const QString name = QFileInfo(file.path).fileName();
            EXPECT_FALSE(QFileInfo::exists(phone() + u"/storage/"_s + file.path)) << name.toStdString();
            EXPECT_TRUE(placed.contains(name)) << name.toStdString();
            if (placed.contains(name)) {
                EXPECT_EQ(readFile(destination() + u'/' + placed.at(name)), file.bytes) << name.toStdString();
            }
        }
        return placed;
    }

    // What a stopped move leaves must be what its log says: the log ends in a whole row, every file a row names
    // lies at its target byte for byte, an original is gone from the phone exactly where its row says it was
    // deleted, and the checksum list holds.
    // Every row is whole and names a file that is on disk as it says, and every original that left the phone has a
    // row saying it was deleted. A run stopped cleanly also never says it deleted an original still on the phone; a
    // run killed between a row and its deletion may (its row is written first).
    void expectNothingLost(const std::vector<PhoneFile> &files, bool stoppedCleanly = true) const;

    QStringList logLines() const
    {
        QStringList lines;
        for (const QString &name : QDir(destination()).entryList({u"transfer-log-*.csv"_s}, QDir::Files, QDir::Name))
            lines += QString::fromUtf8(readFile(destination() + u'/' + name)).split(u"\r\n"_s, Qt::SkipEmptyParts);
        return lines;
    }

    // Every checksum list in the destination (or another folder), checked by `sha256sum -c` from inside it as a
    // user would.
    // Returns the tool's output; fails the test when it finds a list missing or any line not matching.
    QString checkManifests(const QString &in = {}) const
    {
        const QString folder = in.isEmpty() ? destination() : in;
        const QStringList lists = QDir(folder).entryList({u"transfer-log-*.sha256"_s}, QDir::Files, QDir::Name);
        EXPECT_FALSE(lists.isEmpty()) << "no checksum list in " << folder.toStdString();
        QProcess check;
        check.setWorkingDirectory(folder);
        check.start(u"sha256sum"_s, QStringList{u"-c"_s, u"--strict"_s} + lists);
        EXPECT_TRUE(check.waitForFinished(60000));
        const QString output = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
        EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
        return output;
    }

    // The settings the window stored, where the program reads them (the private home's).
    QString storedSettings() const { return path(u"config/Tarvane/Tarvane.conf"_s); }
    void storeSettings(const std::map<QString, QVariant> &values) const
    {
        QSettings store(storedSettings(), QSettings::IniFormat);
        for (const auto &[key, value] : values)
            store.setValue(key, value);
        store.sync();
        ASSERT_EQ(store.status(), QSettings::NoError);
    }

    // How each run is started: headless, ending with the transfer, unless a test asks otherwise.
    QStringList runOptions{u"--start"_s, u"--exit-when-done"_s};
    QString destinationPath; // the destination when not the test's own "photos"
    // A program the test's program is started through, with its arguments (prlimit and its limits); none by default.
    QStringList launcher;
    QTemporaryDir root;
};

} // namespace
