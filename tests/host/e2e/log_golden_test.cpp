// Whole-program runs whose CSV logs and checksum lists must come out byte for byte as committed in expected/:
// what a user (or a script of theirs) reads after a transfer does not drift unnoticed. The times of the rows and
// the test's temporary folder are the only parts masked.
//
// To write the expectation files again after a change meant to alter them: TARVANE_WRITE_GOLDEN=1, run the test,
// and read the diff before committing it.
#include "e2e_fixture.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kExpected = QStringLiteral(TARVANE_EXPECTED_DIR);

struct GoldenScenario {
    const char *name; // the expectation files' prefix
    // Prepares the phone and the folders; the runs follow, each with its own arguments.
    std::function<void()> prepare;
    std::vector<QStringList> runs;
    std::vector<int> exitCodes;
    bool withBackup = false;
};

class LogGoldenTest : public EndToEndTest
{
protected:
    QString backup() const { return path(u"backup"_s); }

    // "time" column and the temporary folder replaced by placeholders: what stays is what the run decided.
    QByteArray masked(const QByteArray &bytes) const
    {
        static const QRegularExpression time(u"^\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?\","_s,
                                             QRegularExpression::MultilineOption);
        QString text = QString::fromUtf8(bytes);
        text.replace(time, u"\"<TIME>\","_s);
        text.replace(root.path(), u"<ROOT>"_s);
        return text.toUtf8();
    }

    // The records of one folder, oldest run first: "csv" and "sha256" files by name (their names carry the time).
    static QStringList records(const QString &folder, const QString &suffix)
    {
        return QDir(folder).entryList({u"transfer-log-*."_s + suffix}, QDir::Files, QDir::Name);
    }

    void compare(const QString &scenario, const QString &role, const QString &folder)
    {
        const bool write = qEnvironmentVariableIsSet("TARVANE_WRITE_GOLDEN");
        for (const QString &suffix : {u"csv"_s, u"sha256"_s}) {
            const QStringList found = records(folder, suffix);
            const QStringList expected =
                QDir(kExpected).entryList({scenario + u'.' + role + u".*."_s + suffix}, QDir::Files, QDir::Name);
            if (!write) {
                EXPECT_EQ(found.size(), expected.size()) << scenario.toStdString() << ' ' << role.toStdString() << ' '
                                                         << suffix.toStdString() << " files";
            }
            for (qsizetype i = 0; i < found.size(); ++i) {
                const QString name = u"%1.%2.%3.%4"_s.arg(scenario, role).arg(i + 1).arg(suffix);
                const QByteArray actual = masked(readFile(folder + u'/' + found[i]));
                if (write) {
                    ASSERT_TRUE(writeFile(kExpected + u'/' + name, actual)) << name.toStdString();
                    continue;
                }
                EXPECT_EQ(actual.toStdString(), readFile(kExpected + u'/' + name).toStdString()) << name.toStdString();
            }
        }
    }
};

// IMG_0001.MOV (400,000 bytes) is the only file longer than the phone reads before it fails.
QJsonObject failingMovie()
{
    return {{u"failReadAfterBytes"_s, 200000}};
}

TEST_F(LogGoldenTest, eachRunWritesTheLogsAndChecksumListsItDidBefore)
{
    const QStringList copyOnly{u"--copy-only"_s};
    const std::vector<GoldenScenario> scenarios{
        {"copy-only", [this] { makePhone(samplePhone()); }, {copyOnly}, {0}},
        // The second run finds every file already there and reads none of them.
        {"rerun", [this] { makePhone(samplePhone()); }, {copyOnly, copyOnly}, {0, 0}},
        // A different IMG_0002.JPG in the destination: the photo is placed under a free name there, under its own in
        // the backup folder.
        {"renamed",
         [this] {
             makePhone(samplePhone());
             ASSERT_TRUE(writeFile(destination() + u"/2023/IMG_0002.JPG"_s, bytesOf(u"another"_s, 90000)));
         },
         {{u"--copy-only"_s, u"--backup"_s, u"backup"_s}},
         {0},
         true},
        // The backup folder already holds IMG_0002.JPG, the destination does not: its rows say so.
        {"backup-holds-one",
         [this] {
             makePhone(samplePhone());
             ASSERT_TRUE(writeFile(path(u"backup/2023/IMG_0002.JPG"_s), bytesOf(u"2j"_s, 90000)));
         },
         {{u"--copy-only"_s, u"--backup"_s, u"backup"_s}},
         {0},
         true},
        // A move with a backup folder: the movie fails on the phone (its live photo stays whole on it), and the backup
        // folder's 2023 is a file, so 2023's photos reach the destination alone and stay on the phone.
        {"move-backup-failures",
         [this] {
             makePhone(samplePhone(), failingMovie());
             ASSERT_TRUE(writeFile(path(u"backup/2023"_s), "not a folder"));
         },
         {{u"--move"_s, u"--backup"_s, u"backup"_s}},
         {3},
         true},
        // The same move again once the phone reads every file: what the first left is finished, what is in both
        // folders is not copied again.
        {"move-backup-again",
         [this] { makePhone(samplePhone(), failingMovie()); },
         {{u"--move"_s, u"--backup"_s, u"backup"_s}, {u"--move"_s, u"--backup"_s, u"backup"_s}},
         {3, 0},
         true},
    };
    for (const GoldenScenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        const QString name = QString::fromUtf8(scenario.name);
        // Each scenario starts from an empty fixture.
        for (const QString &folder : {u"phone"_s, u"photos"_s, u"backup"_s, u"home"_s, u"config"_s})
            ASSERT_TRUE(QDir(path(folder)).removeRecursively()) << folder.toStdString();
        scenario.prepare();
        for (std::size_t r = 0; r < scenario.runs.size(); ++r) {
            if (r > 0 && name == u"move-backup-again"_s)
                writeSettings(phone(), samplePhone(), {}); // the phone now reads every file
            QStringList arguments = scenario.runs[r];
            const qsizetype backupAt = arguments.indexOf(u"--backup"_s);
            if (backupAt >= 0)
                arguments[backupAt + 1] = backup();
            const ProgramRun result = run(arguments);
            EXPECT_EQ(result.exitCode, scenario.exitCodes[r]) << result.err.toStdString();
            // Log names are to the second: the next run gets a name of its own.
            if (r + 1 < scenario.runs.size())
                QThread::msleep(1100);
        }
        compare(name, u"destination"_s, destination());
        if (scenario.withBackup)
            compare(name, u"backup"_s, backup());
    }
}

} // namespace
