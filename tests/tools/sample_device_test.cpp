// The sample-device generator: option parsing, the fixture it writes, and that a seed fixes every byte.
#include "tools/sample_device/sample_date_report.h"
#include "tools/sample_device/sample_options.h"
#include "tools/sample_device/sample_plan.h"
#include "tools/sample_device/sample_writer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;
using namespace tarvane::sample;

namespace {

// The assertions in the tests below repeat these numbers, so a change here means a change there.
// With 45 captures and at most 30 files in a folder, the pictures have to spill from 100APPLE into
// 101APPLE. The faults are given in the form parseFaults() produces, with the HRESULT as
// hexadecimal text.
SampleOptions smallPhone(const QString &outDir, quint64 seed = 7)
{
    SampleOptions options;
    options.outDir = outDir;
    options.count = 45;
    options.sizeScale = 0.01;
    options.seed = seed;
    options.filesPerFolder = 30;
    options.speedMBps = 40;
    options.openDelayMs = 15;
    options.faults = QJsonObject{{u"disconnectAfterFiles"_s, 5}, {u"deleteHresult"_s, u"0x80070005"_s}};
    return options;
}

// The plan is dropped after writing. A test that needs to compare files with their plan calls
// planSample() itself, as GeneratedPhone does.
WriteResult generate(const SampleOptions &options)
{
    return writeSample(planSample(options), options.outDir);
}

// Every file below the fixture folder, by relative path.
std::map<QString, QFileInfo> filesBelow(const QString &folder)
{
    std::map<QString, QFileInfo> files;
    // Hidden files are included, so a stray dot file shows up in the counts and comparisons. Empty
    // folders don't show up at all.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Keys are relative to the folder, so two trees in different places can be compared key by
        // key. The map keeps them sorted by path, which the uniform-size test relies on when it
        // takes the last entry.
        files.emplace(QDir(folder).relativeFilePath(info.filePath()), info);
    }
    return files;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as an empty array, just like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject deviceJson(const QString &fixture)
{
    // Missing or malformed JSON ends up as an empty object, so the caller's expectations fail on
    // absent values instead of crashing.
    return QJsonDocument::fromJson(readAll(fixture + u"/device.json"_s)).object();
}

// Upper case lets the tests compare with one spelling whatever the case of the name on disk.
QString extensionOf(const QString &path) { return QFileInfo(path).suffix().toUpper(); }

// Writes a fresh small phone for each test and keeps the plan beside the files on disk, so a test
// can check one against the other. The temporary folder goes away with the test object, and the
// entries in storage point into it.
class GeneratedPhone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests can take a
        // written fixture for granted.
        ASSERT_TRUE(dir.isValid());
        // A subfolder that doesn't exist yet is used because writeSample() refuses a folder that
        // already holds something.
        fixture = dir.filePath(u"phone"_s);
        plan = planSample(smallPhone(fixture));
        const WriteResult written = writeSample(plan, fixture);
        ASSERT_TRUE(written.error.isEmpty()) << written.error.toStdString();
        // Starting at storage leaves device.json out and makes the keys match both
        // PlannedFile::path and the keys of "dates" in device.json.
        storage = filesBelow(fixture + u"/storage"_s);
    }

    QTemporaryDir dir;
    QString fixture;
    SamplePlan plan;
    std::map<QString, QFileInfo> storage;
};

} // namespace

TEST(SampleOptions, byteSizesReadDecimalAndBinaryUnits)
{
    // Units without an "i" count in thousands and those with one in 1024s: 1.5GB is 1.5 ×
    // 1,000,000,000, while 100KiB is 100 × 1024 = 102400. Case, a space before the unit and a
    // missing "B" are accepted for decimal units, but "1Ki" without its "B" is not.
    const std::map<QString, std::optional<qint64>> cases{
        {u"42"_s, 42},
        {u"100KiB"_s, 102400},
        {u"1GiB"_s, 1073741824},
        {u"1.5GB"_s, 1500000000},
        {u"5mb"_s, 5000000},
        {u"2 k"_s, 2000},
        {u"7B"_s, 7},
        {u""_s, std::nullopt},
        {u"abc"_s, std::nullopt},
        {u"-1"_s, std::nullopt},
        {u"1Ki"_s, std::nullopt},
        {u"1XB"_s, std::nullopt},
        {u"1.5.5"_s, std::nullopt},
    };
    // Comparing optionals checks both whether the text was accepted and which number came out.
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseByteSize(text), expected) << text.toStdString();
}

TEST(SampleOptions, faultsBecomeDeviceJsonValuesAndBadOnesAreNamed)
{
    // The list covers the forms a value can take. A space after a comma is ignored, decimal
    // 2147942405 and lower-case hexadecimal both become upper-case hexadecimal text, and sizes
    // accept units. A repeated key adds to an array or object instead of replacing the earlier
    // value. "a:b:7" splits at its last colon, so a path may contain colons itself.
    const FaultsResult good = parseFaults(
        u"disconnectAfterFiles=3, deleteHresult=2147942405,canDelete=null,failReadAfterBytes=64KiB,openHresult=0x8007048f,"
        "unreadableObjects=DCIM/100APPLE/IMG_0003.HEIC,unreadableObjects=DCIM/101APPLE,"
        "listingBreaksAfter=DCIM/100APPLE:0,listingBreaksAfter=a:b:7,readTimeouts=DCIM/100APPLE/IMG_0001.MOV:3,"
        "readTimeouts=DCIM/100APPLE/IMG_0002.JPG:4,readTimeoutAfterBytes=100KiB,readStallMs=2000,describeDelayMs=5"_s);
    ASSERT_TRUE(good.error.isEmpty()) << good.error.toStdString();
    // The whole object is compared, so an extra key fails as surely as a missing or wrong one.
    EXPECT_EQ(good.faults, (QJsonObject{
                               {u"disconnectAfterFiles"_s, 3},
                               {u"deleteHresult"_s, u"0x80070005"_s},
                               {u"canDelete"_s, QJsonValue()},
                               {u"failReadAfterBytes"_s, 65536},
                               {u"openHresult"_s, u"0x8007048F"_s},
                               {u"unreadableObjects"_s, QJsonArray{u"DCIM/100APPLE/IMG_0003.HEIC"_s, u"DCIM/101APPLE"_s}},
                               {u"listingBreaksAfter"_s, QJsonObject{{u"DCIM/100APPLE"_s, 0}, {u"a:b"_s, 7}}},
                               {u"readTimeouts"_s, QJsonObject{{u"DCIM/100APPLE/IMG_0001.MOV"_s, 3},
                                                               {u"DCIM/100APPLE/IMG_0002.JPG"_s, 4}}},
                               {u"readTimeoutAfterBytes"_s, 102400},
                               {u"readStallMs"_s, 2000},
                               {u"describeDelayMs"_s, 5},
                           }));

    // Each message is just a fragment the error must contain, which leaves the rest of the wording
    // free. 0x1FFFFFFFF needs 33 bits and so can't be a 32-bit HRESULT.
    const std::map<QString, QString> bad{
        {u"bogus=1"_s, u"Unknown fault \"bogus\""_s},
        {u"disconnectAfterFiles=-2"_s, u"whole number"_s},
        {u"deleteHresult=0x1FFFFFFFF"_s, u"HRESULT"_s},
        {u"noStorage=yes"_s, u"true or false"_s},
        {u"canDelete"_s, u"key=value"_s},
        {u"unreadableDetails="_s, u"a path below the storage"_s},
        {u"listingBreaksAfter=DCIM"_s, u"a folder and a count"_s},
        {u"listingBreaksAfter=:3"_s, u"a folder and a count"_s},
        {u"listingBreaksAfter=DCIM:-1"_s, u"a folder and a count"_s},
        {u"readTimeouts=DCIM/100APPLE/IMG_0001.MOV"_s, u"a file and a count"_s},
    };
    for (const auto &[text, message] : bad) {
        const FaultsResult result = parseFaults(text);
        EXPECT_TRUE(result.error.contains(message)) << text.toStdString() << " -> " << result.error.toStdString();
    }
}

TEST(SampleOptions, commandLineErrorsAreExplained)
{
    // The arguments are the key and a fragment of the expected error is the value. Every case but
    // the first supplies --out, so that its own mistake is the one reported. The open delay is
    // tried on both sides of its range, with 0 and 60001.
    const std::map<QStringList, QString> cases{
        {{u"--count"_s, u"5"_s}, u"--out"_s},
        {{u"--out"_s, u"x"_s, u"--count"_s, u"0"_s}, u"--count"_s},
        {{u"--out"_s, u"x"_s, u"--count"_s, u"5"_s, u"--total-size"_s, u"1GB"_s}, u"either --count or --total-size"_s},
        {{u"--out"_s, u"x"_s, u"--uniform-count"_s, u"4"_s}, u"--uniform-size"_s},
        {{u"--out"_s, u"x"_s, u"--uniform-count"_s, u"4"_s, u"--uniform-size"_s, u"big"_s}, u"--uniform-size"_s},
        {{u"--out"_s, u"x"_s, u"--size-scale"_s, u"0"_s}, u"--size-scale"_s},
        {{u"--out"_s, u"x"_s, u"--speed-mbps"_s, u"fast"_s}, u"--speed-mbps"_s},
        {{u"--out"_s, u"x"_s, u"--open-delay-ms"_s, u"0"_s}, u"--open-delay-ms"_s},
        {{u"--out"_s, u"x"_s, u"--open-delay-ms"_s, u"60001"_s}, u"--open-delay-ms"_s},
        {{u"--out"_s, u"x"_s, u"extra"_s}, u"Unexpected argument \"extra\""_s},
        {{u"--out"_s, u"x"_s, u"--colour"_s}, u"colour"_s},
    };
    for (const auto &[arguments, message] : cases) {
        const OptionsResult result = parseOptions(arguments);
        // Options must be absent when there is an error, because main() decides by them whether to
        // go on.
        EXPECT_FALSE(result.options) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(result.error.contains(message))
            << arguments.join(u' ').toStdString() << " -> " << result.error.toStdString();
    }

    // No extension is given here, so the MOV expected below is the default for uniform files.
    const OptionsResult uniform = parseOptions({u"--out"_s, u"x"_s, u"--uniform-count"_s, u"4"_s, u"--uniform-size"_s,
                                                u"1GiB"_s, u"--speed-mbps"_s, u"40"_s, u"--open-delay-ms"_s, u"15"_s});
    // These two checks are fatal because the lines after them dereference the optionals.
    ASSERT_TRUE(uniform.options) << uniform.error.toStdString();
    ASSERT_TRUE(uniform.options->uniform);
    EXPECT_EQ(uniform.options->uniform->count, 4);
    EXPECT_EQ(uniform.options->uniform->size, 1073741824);
    EXPECT_EQ(uniform.options->uniform->extension, u"MOV"_s);
    EXPECT_EQ(uniform.options->speedMBps, 40.0);
    EXPECT_EQ(uniform.options->openDelayMs, 15);
}

TEST_F(GeneratedPhone, holdsEveryKindOfFileInRollingCameraFolders)
{
    // Indexing a missing extension below creates it with a count of 0, so a kind that wasn't
    // written fails the check instead of throwing.
    std::map<QString, int> byExtension;
    QSet<QString> folders;
    std::map<QString, int> filesPerFolder;
    for (const auto &[path, info] : storage) {
        ++byExtension[extensionOf(path)];
        folders.insert(QFileInfo(path).path());
        // The count is of files, not captures: a live photo takes up two places in its folder, one
        // for the HEIC and one for the MOV.
        ++filesPerFolder[QFileInfo(path).path()];
    }
    for (const QString &extension : {u"HEIC"_s, u"MOV"_s, u"AAE"_s, u"JPG"_s, u"PNG"_s, u"MP4"_s, u"XMP"_s})
        EXPECT_GT(byExtension[extension], 0) << extension.toStdString();
    EXPECT_TRUE(folders.contains(u"DCIM/100APPLE"_s));
    EXPECT_TRUE(folders.contains(u"DCIM/101APPLE"_s));
    EXPECT_TRUE(folders.contains(u"Downloads"_s));
    for (const auto &[folder, count] : filesPerFolder)
        EXPECT_LE(count, 30) << folder.toStdString();

    // An edited picture always travels with its original and the edit's description, in one folder.
    for (const auto &[path, info] : storage) {
        const QString name = info.fileName();
        if (!name.startsWith(u"IMG_E"_s))
            continue;
        // Four digits follow "IMG_E", so IMG_E0012.HEIC leads to IMG_0012.HEIC and IMG_0012.AAE in
        // the same folder.
        const QString original = QFileInfo(path).path() + u"/IMG_"_s + name.mid(5, 4);
        EXPECT_TRUE(storage.count(original + u".HEIC"_s)) << path.toStdString();
        EXPECT_TRUE(storage.count(original + u".AAE"_s)) << path.toStdString();
    }
    // The requested count is one of captures, so the number of files in storage may be higher.
    EXPECT_EQ(int(plan.captures.size()), 45);
}

TEST_F(GeneratedPhone, picturesOpenAndMediaFilesAreWellFormedBoxes)
{
    for (const auto &[path, info] : storage) {
        const QString extension = extensionOf(path);
        const QByteArray bytes = readAll(info.filePath());
        if (extension == u"JPG"_s || extension == u"PNG"_s) {
            QImage image;
            // No format is passed, so Qt recognises it from the bytes and a wrong extension can't
            // help the file to load.
            EXPECT_TRUE(image.loadFromData(bytes)) << path.toStdString();
            EXPECT_GT(image.width(), 32) << path.toStdString();
        } else if (extension == u"HEIC"_s || extension == u"MOV"_s || extension == u"MP4"_s) {
            // "ftyp" first, then boxes whose sizes add up to the file's size.
            ASSERT_GE(bytes.size(), 24) << path.toStdString();
            // A box starts with its size in four big-endian bytes and its type in the next four.
            // In "ftyp" the major brand follows at byte 8, hence the two slices.
            EXPECT_EQ(bytes.mid(4, 4), QByteArray("ftyp")) << path.toStdString();
            const QByteArray brand = bytes.mid(8, 4);
            // Brands are four characters wide, so the QuickTime one is padded with two spaces.
            EXPECT_EQ(brand, extension == u"HEIC"_s ? QByteArray("heic") : extension == u"MOV"_s ? QByteArray("qt  ")
                                                                                                  : QByteArray("isom"));
            // Jumps from box to box by the stored sizes. Boxes of 24 and 1000 bytes move the
            // offset to 24 and then 1024, which must be the file's size. A box that runs past the
            // end, or a few bytes left over, makes the two differ.
            qint64 offset = 0;
            while (offset + 8 <= bytes.size()) {
                const quint32 boxSize = qFromBigEndian<quint32>(bytes.constData() + offset);
                // A box can't be smaller than its 8-byte header, and a size of 0 would keep the
                // loop in place forever. The special sizes 0 (to the end of the file) and 1
                // (64-bit size follows) are therefore not accepted here.
                ASSERT_GE(boxSize, 8u) << path.toStdString();
                offset += boxSize;
            }
            EXPECT_EQ(offset, bytes.size()) << path.toStdString();
        } else if (extension == u"AAE"_s) {
            EXPECT_TRUE(bytes.contains("<key>adjustmentFormatIdentifier</key>")) << path.toStdString();
        }
    }
}

TEST_F(GeneratedPhone, deviceJsonDatesEveryFileOverSeveralYearsAndKeepsSomeUndated)
{
    // The first values show that the speed, delay and faults set in smallPhone() reach device.json
    // unchanged.
    const QJsonObject device = deviceJson(fixture);
    EXPECT_EQ(device.value(u"manufacturer"_s).toString(), u"Apple Inc."_s);
    EXPECT_EQ(device.value(u"readSpeedMBps"_s).toDouble(), 40.0);
    EXPECT_EQ(device.value(u"openDelayMs"_s).toInt(), 15);
    EXPECT_EQ(device.value(u"disconnectAfterFiles"_s).toInt(), 5);
    EXPECT_EQ(device.value(u"deleteHresult"_s).toString(), u"0x80070005"_s);

    const QJsonObject dates = device.value(u"dates"_s).toObject();
    QSet<QString> datedPaths;
    QSet<int> years;
    // Counts entries whose two dates are both null. An undated file keeps its entry, so it can be
    // told from one that was forgotten.
    int undated = 0;
    for (auto it = dates.begin(); it != dates.end(); ++it) {
        datedPaths.insert(it.key());
        const QJsonObject entry = it.value().toObject();
        // QJsonObject returns its keys sorted, so this compares the exact set: both keys have to
        // be there even when their values are null.
        EXPECT_EQ(entry.keys(), (QStringList{u"created"_s, u"modified"_s})) << it.key().toStdString();
        const QJsonValue created = entry.value(u"created"_s);
        const QJsonValue modified = entry.value(u"modified"_s);
        if (created.isNull() && modified.isNull()) {
            ++undated;
            continue;
        }
        // The created date goes first and the modified one stands in for it, the same order
        // phoneDate() uses for the date report.
        const QString shown = created.isNull() ? modified.toString() : created.toString();
        const QDateTime time = QDateTime::fromString(shown, Qt::ISODate);
        ASSERT_TRUE(time.isValid()) << shown.toStdString();
        years.insert(time.date().year());
        // The file's own modification time agrees, for tools that look at the folder directly.
        const QDateTime modifiedTime = QDateTime::fromString(modified.toString(), Qt::ISODate);
        // A null modified date gives an empty string and so an invalid time, and there is nothing
        // to compare with the file then.
        if (modifiedTime.isValid()) {
            EXPECT_EQ(storage.at(it.key()).lastModified(), modifiedTime) << it.key().toStdString();
        }
    }
    QSet<QString> storedPaths;
    for (const auto &[path, info] : storage)
        storedPaths.insert(path);
    // Equal sets rule out both a date for a file that wasn't written and a file without an entry.
    EXPECT_EQ(datedPaths, storedPaths);
    // Years are collected from the dated entries alone, so undated files can't help to reach the
    // four.
    EXPECT_GE(years.size(), 4);
    EXPECT_GT(undated, 0);
}

// What exiftool, a reader of our own making, finds among a file's times: "Group:Tag" -> value.
QJsonObject timesInFile(const QString &path)
{
    QProcess exiftool;
    // The options ask for JSON, for the specific group name in front of each tag, and for every
    // time tag. The group names are what lets the test tell a date in EXIF from one in XMP or in
    // the QuickTime header.
    exiftool.start(u"exiftool"_s, {u"-j"_s, u"-G1"_s, u"-time:all"_s, path});
    // The wait also fails when the program can't be started, so a missing exiftool and a failing
    // one both end in the "failed" entry, which callers must look for.
    if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0)
        return {{u"failed"_s, u"exiftool (libimage-exiftool-perl, which scripts/setup installs) did not run"_s}};
    // exiftool prints an array with one object per file, and one path was passed.
    return QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().at(0).toObject();
}

// EXIF writes dates with colons and without a zone, so the offset has to be checked separately.
QString exifTime(const QDateTime &time) { return time.toString(u"yyyy:MM:dd HH:mm:ss"_s); }
// Takes the end of a text such as 2023-07-01T23:30:00-04:00, which gives "-04:00". This needs a
// time with a fixed offset: a UTC time ends in "Z" and would give "30:00Z" for 03:30:00Z.
QString offsetText(const QDateTime &time) { return time.toString(Qt::ISODate).right(6); }
// At 23:30 with an offset of -04:00 it is already 03:30 on the next day in UTC, so this capture
// shows whether local and UTC dates are kept apart.
bool lateEvening(const QDateTime &taken) { return taken.time() == QTime(23, 30) && taken.offsetFromUtc() == -4 * 3600; }

TEST_F(GeneratedPhone, filesHoldTheirCaptureDatesWhileThePhoneDatesManyLaterAndVideosInUtc)
{
    // The pointers refer to elements of plan.files, so the plan must stay unchanged while the map
    // is in use.
    std::map<QString, const PlannedFile *> byPath;
    for (const PlannedFile &file : plan.files)
        byPath[file.path] = &file;

    // Where each kind keeps its capture date, and what it must not carry.
    struct Case {
        const char *what;
        // Called with a capture that has a capture time, so the functions below may dereference it
        // without a check.
        std::function<bool(const PlannedCapture &, const PlannedFile &)> picks;
        std::function<std::map<QString, QString>(const QDateTime &)> tags; // expected from the planned capture
        // Names of exiftool groups, compared with the part of the key before the colon.
        QStringList absentGroups;
    };
    // EXIF keeps the time and its offset in separate tags, so each of the two times is expected
    // with its own offset tag.
    const auto exifTags = [](const QDateTime &taken) {
        return std::map<QString, QString>{{u"ExifIFD:DateTimeOriginal"_s, exifTime(taken)},
                                          {u"ExifIFD:OffsetTimeOriginal"_s, offsetText(taken)},
                                          {u"ExifIFD:CreateDate"_s, exifTime(taken)},
                                          {u"ExifIFD:OffsetTimeDigitized"_s, offsetText(taken)}};
    };
    const std::vector<Case> cases{
        {"the late live photo's HEIC",
         [](const PlannedCapture &c, const PlannedFile &f) { return lateEvening(*c.captured) && f.content == Content::heic; },
         exifTags, {u"XMP-photoshop"_s}},
        {"the late live photo's MOV: UTC in mvhd, local time with offset in its keys",
         [](const PlannedCapture &c, const PlannedFile &f) { return lateEvening(*c.captured) && f.content == Content::quickTime; },
         [](const QDateTime &taken) {
             // For 23:30 -04:00 the header must say 03:30 on the next day, while the key keeps
             // 23:30 followed by -04:00.
             return std::map<QString, QString>{{u"QuickTime:CreateDate"_s, exifTime(taken.toUTC())},
                                               {u"Keys:CreationDate"_s, exifTime(taken) + offsetText(taken)}};
         },
         {u"ExifIFD"_s}},
        {"a camera JPEG",
         [](const PlannedCapture &c, const PlannedFile &f) { return c.kind == CaptureKind::jpeg && f.content == Content::jpeg; },
         exifTags, {}},
        {"a screenshot: XMP only",
         [](const PlannedCapture &c, const PlannedFile &) { return c.kind == CaptureKind::screenshot; },
         [](const QDateTime &taken) {
             return std::map<QString, QString>{{u"XMP-photoshop:DateCreated"_s, exifTime(taken) + offsetText(taken)}};
         },
         {u"ExifIFD"_s, u"IFD0"_s}},
        {"a screen recording: mvhd only",
         [](const PlannedCapture &c, const PlannedFile &) { return c.kind == CaptureKind::screenRecording; },
         [](const QDateTime &taken) { return std::map<QString, QString>{{u"QuickTime:CreateDate"_s, exifTime(taken.toUTC())}}; },
         {u"Keys"_s}},
    };
    for (const Case &row : cases) {
        const PlannedFile *found = nullptr;
        std::optional<QDateTime> taken;
        for (const PlannedCapture &capture : plan.captures) {
            for (const QString &name : capture.mediaNames) {
                // at() throws when a capture names a file the plan doesn't hold, so this lookup
                // checks the plan's consistency as well.
                const PlannedFile *file = byPath.at(capture.folder + u'/' + name);
                // The first match in plan order is kept. The capture time is tested before picks()
                // runs because picks() may dereference it.
                if (!found && capture.captured && row.picks(capture, *file)) {
                    found = file;
                    taken = capture.captured;
                }
            }
        }
        ASSERT_TRUE(found) << row.what;
        // The file carries its own copy of the capture time, and the two must agree before the
        // tags are checked against it.
        ASSERT_EQ(found->captured, taken) << row.what;
        const QJsonObject times = timesInFile(storage.at(found->path).filePath());
        ASSERT_FALSE(times.contains(u"failed"_s)) << times.value(u"failed"_s).toString().toStdString();
        for (const auto &[tag, value] : row.tags(*taken))
            EXPECT_EQ(times.value(tag).toString(), value) << row.what << ": " << tag.toStdString();
        // Goes through all keys rather than a list of known tags, so any date in a group that
        // should be absent is caught.
        for (const QString &key : times.keys()) {
            for (const QString &group : row.absentGroups)
                EXPECT_FALSE(key.startsWith(group + u':')) << row.what << " carries " << key.toStdString();
        }
    }

    // The picture saved from a messaging app holds no date at all: only the phone dates it.
    const auto saved = std::find_if(plan.files.begin(), plan.files.end(), [](const PlannedFile &file) {
        return file.path.startsWith(u"DCIM/"_s) && file.content == Content::jpeg && !file.captured;
    });
    ASSERT_NE(saved, plan.files.end());
    EXPECT_TRUE(QFileInfo(saved->path).fileName().contains(u"-WA"_s)) << saved->path.toStdString();
    // SourceFile and the System group come from exiftool's view of the file on disk, not from its
    // contents. If exiftool fails, its "failed" key matches neither and is reported here too.
    for (const QString &key : timesInFile(storage.at(saved->path).filePath()).keys())
        EXPECT_TRUE(key == u"SourceFile"_s || key.startsWith(u"System:"_s)) << "the saved picture carries " << key.toStdString();

    // The phone's dates: a share of the captures dated months or years after they were taken; every other picture
    // at its own local time, every other video at the UTC time; the late live photo's video on the next day.
    const QDateTime kLongAfter = QDateTime::fromSecsSinceEpoch(45 * 86400, Qt::UTC);
    int dated = 0;
    int rewritten = 0;
    for (const PlannedCapture &capture : plan.captures) {
        if (!capture.captured || !capture.hasDate)
            continue;
        ++dated;
        // Set by any one file, so a live photo whose picture and video are both dated late still
        // counts once.
        bool later = false;
        for (const QString &name : capture.mediaNames) {
            const PlannedFile &file = *byPath.at(capture.folder + u'/' + name);
            if (name.startsWith(u"IMG_E"_s) || file.content == Content::editDescription)
                continue; // an edit is dated when it was made
            const bool video = file.content == Content::quickTime || file.content == Content::mpeg4;
            // Videos are compared in UTC and pictures in local time, because that is how the phone
            // shows each of them.
            const QDateTime truth = video ? capture.captured->toUTC() : *capture.captured;
            const QString expected = truth.toString(u"yyyy-MM-ddTHH:mm:ss"_s);
            // The dereference depends on hasDate, checked above, meaning that the file has a
            // modified date.
            const QString phone = *file.modified;
            const QDateTime phoneTime = QDateTime::fromString(phone, Qt::ISODate);
            const QDateTime truthFields = QDateTime::fromString(expected, Qt::ISODate);
            // Both texts lack an offset and are parsed alike, so this is the distance between the
            // clock readings as shown. The limit is 45 × 86400 = 3,888,000 seconds. A phone date
            // must match exactly or lie at least that far ahead; a gap of an hour or a day fails.
            later = later || truthFields.secsTo(phoneTime) >= kLongAfter.toSecsSinceEpoch();
            EXPECT_TRUE(phone == expected || truthFields.secsTo(phoneTime) >= kLongAfter.toSecsSinceEpoch())
                << file.path.toStdString() << ": the phone says " << phone.toStdString() << ", taken " << expected.toStdString();
        }
        rewritten += later ? 1 : 0;
    }
    // The divisions round down: with 42 dated captures, between 8 and 21 may be rewritten.
    EXPECT_GE(rewritten, dated / 5) << "of " << dated;
    EXPECT_LE(rewritten, dated / 2) << "of " << dated;

    const QStringList lines = dateMismatchLines(plan);
    const auto late = std::find_if(plan.captures.begin(), plan.captures.end(),
                                   [](const PlannedCapture &capture) { return capture.captured && lateEvening(*capture.captured); });
    ASSERT_NE(late, plan.captures.end());
    ASSERT_EQ(late->kind, CaptureKind::livePhoto);
    // Removing five characters takes ".HEIC" off, so the first media name must be the still
    // picture.
    const QString stem = late->mediaNames.at(0).chopped(5);
    const PlannedFile &still = *byPath.at(late->folder + u'/' + stem + u".HEIC"_s);
    const PlannedFile &video = *byPath.at(late->folder + u'/' + stem + u".MOV"_s);
    // The still stays on the day it was taken while its video moves to the next, which is the
    // difference the report line below has to describe.
    EXPECT_EQ(QDateTime::fromString(*still.created, Qt::ISODate).date(), late->captured->date());
    EXPECT_EQ(QDateTime::fromString(*video.created, Qt::ISODate).date(), late->captured->date().addDays(1));
    // %1 appears twice, for the heading and for the video's name. The text has to match
    // dateMismatchLines() character for character.
    const QString expectedLine = u"%1 (live photo): taken %2 23:30 -04:00, the phone dates its video %1.MOV %3 03:30 (UTC), another day"_s
                                     .arg(stem, late->captured->date().toString(Qt::ISODate),
                                          late->captured->date().addDays(1).toString(Qt::ISODate));
    EXPECT_TRUE(lines.contains(expectedLine)) << lines.join(u'\n').toStdString();
    EXPECT_GE(lines.size(), rewritten) << "every capture the phone dates long after it shows";
}

TEST(SampleDevice, sameSeedWritesSameBytesAndAnotherSeedDoesNot)
{
    // The first two folders share a seed but not a path, so a path of the output folder written
    // into any file would also break the comparison.
    QTemporaryDir dir;
    const QString first = dir.filePath(u"first"_s);
    const QString again = dir.filePath(u"again"_s);
    const QString other = dir.filePath(u"other"_s);
    ASSERT_TRUE(generate(smallPhone(first)).error.isEmpty());
    ASSERT_TRUE(generate(smallPhone(again)).error.isEmpty());
    ASSERT_TRUE(generate(smallPhone(other, 8)).error.isEmpty());

    const auto firstFiles = filesBelow(first);
    const auto againFiles = filesBelow(again);
    // Equal counts, together with finding each path of the first tree in the second, mean that
    // neither tree has a file of its own.
    ASSERT_EQ(firstFiles.size(), againFiles.size());
    for (const auto &[path, info] : firstFiles) {
        ASSERT_TRUE(againFiles.count(path)) << path.toStdString();
        EXPECT_EQ(readAll(info.filePath()), readAll(againFiles.at(path).filePath())) << path.toStdString();
        // Modification times aren't part of the bytes, so they are compared separately.
        EXPECT_EQ(info.lastModified(), againFiles.at(path).lastModified()) << path.toStdString();
    }
    EXPECT_NE(readAll(first + u"/device.json"_s), readAll(other + u"/device.json"_s));
}

TEST(SampleDevice, largePlansNeverGiveTwoFilesOnePath)
{
    // Big phones run the image counter past 9999 and outgrow the date range; no file may take another's path.
    SampleOptions manyCaptures;
    // Only plans are made here and nothing is written, which keeps such large numbers practical.
    manyCaptures.count = 12000;
    SampleOptions bySize;
    bySize.totalSize = 2LL << 30;
    bySize.seed = 3;
    SampleOptions uniform;
    uniform.uniform = UniformFiles{12000, 1, u"HEIC"_s};
    for (const SampleOptions &options : {manyCaptures, bySize, uniform}) {
        const SamplePlan plan = planSample(options);
        QSet<QString> paths;
        // Paths are put in upper case first, so two that differ only in case count as one. The set
        // drops duplicates and then falls short of the number of files.
        for (const PlannedFile &file : plan.files)
            paths.insert(file.path.toUpper());
        EXPECT_EQ(paths.size(), plan.files.size()) << plan.captures.size() << " captures";
    }
}

TEST(SampleDevice, uniformFilesAndTotalSizeGiveTheRequestedBytes)
{
    QTemporaryDir dir;
    SampleOptions uniform;
    uniform.outDir = dir.filePath(u"uniform"_s);
    // Five files at two to a folder fill 100APPLE and 101APPLE and leave one for 102APPLE.
    uniform.filesPerFolder = 2;
    uniform.uniform = UniformFiles{5, 10240, u"JPG"_s};
    ASSERT_TRUE(generate(uniform).error.isEmpty());
    const auto files = filesBelow(uniform.outDir + u"/storage"_s);
    ASSERT_EQ(files.size(), 5u);
    for (const auto &[path, info] : files) {
        // The size must be exact, and the file must still open as a picture.
        EXPECT_EQ(info.size(), 10240) << path.toStdString();
        EXPECT_TRUE(QImage(info.filePath()).width() > 0) << path.toStdString();
    }
    // The last path in sorted order has to lie in the third folder.
    EXPECT_TRUE(files.count(u"DCIM/102APPLE/"_s + files.rbegin()->second.fileName()));

    SampleOptions total;
    total.outDir = dir.filePath(u"total"_s);
    // The total is measured in bytes on disk, so it must be met with the size scale already
    // applied.
    total.sizeScale = 0.001;
    total.totalSize = 2'000'000;
    ASSERT_TRUE(generate(total).error.isEmpty());
    qint64 mediaBytes = 0;
    // Only DCIM counts towards the total; files elsewhere in storage, such as those in Downloads,
    // are left out.
    for (const auto &[path, info] : filesBelow(total.outDir + u"/storage/DCIM"_s))
        mediaBytes += info.size();
    EXPECT_GE(mediaBytes, 2'000'000);
    // The total may be overshot, but by less than a fifth.
    EXPECT_LT(mediaBytes, 2'400'000);
}

TEST(SampleDevice, refusesAFolderThatHoldsAnything)
{
    QTemporaryDir dir;
    QFile keep(dir.filePath(u"keep.txt"_s));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    // Closing flushes the text to disk before the generator runs and before it is read back.
    keep.close();

    SampleOptions options = smallPhone(dir.path());
    const WriteResult result = generate(options);
    EXPECT_TRUE(result.error.contains(u"not empty"_s)) << result.error.toStdString();
    // One remaining file with its old content shows that the refusal comes before anything is
    // written.
    EXPECT_EQ(filesBelow(dir.path()).size(), 1u);
    EXPECT_EQ(readAll(keep.fileName()), QByteArray("mine"));
}
