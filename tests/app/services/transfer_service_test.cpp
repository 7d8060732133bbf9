/*
 * Runs the transfer service against a fake device host, joined to it by a messenger link, with a
 * real file system below a temporary folder and a clock that stands still unless a test moves it.
 * One list of files per unit feeds both sides: serve() gives the host the bytes, unitsOf() gives
 * the run the listing. The end state is then compared with the files on disk, the log, the
 * checksum list and the requests the host received. A scenario table covers whole runs; single
 * tests cover cancelling, locking, free space, skipping unread files and progress.
 */
#include "app/models/amount_text.h"
#include "app/services/file_system.h"
#include "app/services/log_service.h"
#include "app/services/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "engine/binary_messenger.h"
#include "protocol/bridge_protocol.h"

#include "support/async_test.h"
#include "support/small_file_system.h"
#include "tests/app/support/fake_wpd_host.h"
#include "tools/sample_device/sample_heic.h"
#include "tools/sample_device/sample_images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono;
using tarvane::app::AppSettings;
using tarvane::app::DeviceInfo;
using tarvane::app::FolderLayout;
using tarvane::app::LocalFileSystem;
using tarvane::app::LocalTimestamp;
using tarvane::app::LogOutcome;
using tarvane::app::LogService;
using tarvane::app::MediaItem;
using tarvane::app::MediaUnit;
using tarvane::app::TransferPhase;
using tarvane::app::UnreadableParts;
using tarvane::app::TransferService;
using tarvane::app::TransferState;
using tarvane::app::WpdChannel;
using tarvane::test::FakeWpdHost;
using tarvane::test::await;
namespace method = tarvane::protocol::method;

namespace {

// Every "now" of a run: the log's name, each entry's time and the date of undated units (2024).
const LocalTimestamp kNow = local_days{year{2024} / 5 / 1} + hours{10} + minutes{15} + milliseconds{250} + microseconds{125};
// Derived from kNow: 10:15:00.250125 on 2024-05-01 gives 20240501-101500, with the fraction
// dropped. logBytes() and filesOnDisk() find the log by this name, so a change of kNow has to
// reach it and kManifestName.
const QString kLogName = u"transfer-log-20240501-101500.csv"_s;
const QString kManifestName = u"transfer-log-20240501-101500.sha256"_s;
// The six columns in the order of each expected row below, ended by CRLF like the rows that
// expectedLog() adds.
const char *const kHeader = "time,source,target,renamed_from,outcome,detail\r\n";
// Dated items were taken in 2023, so their folder tells them from undated ones.
const QDateTime kTaken(QDate(2023, 3, 7), QTime(9, 30));

const QString kDisconnected = u"The device was disconnected. Reconnect it and start again; finished files are skipped."_s;
const QString kRefused = u"This device does not allow deletion - copying only; originals stay on the device."_s;

// One device file of a scenario: what the device lists and what the fake host serves.
struct File {
    // Also the key under which the host stores the object, so ids have to be unique within a
    // scenario; an empty id makes the host fail the copy request.
    std::string objectId;
    QString name;
    FakeWpdHost::StoredObject stored;
    std::optional<std::int64_t> deviceSize = std::nullopt; // the listed size, when it is not the byte count
    bool dated = true;
};

// copied, skipped, renamed, failed, deletedFromDevice, keptOnDevice.
using Counters = std::array<std::int64_t, 6>;

// The order has to match the comment on Counters, as the scenarios write their counts by position:
// {1, 0, 1, 0, 0, 1} is one file copied, renamed and kept, since a renamed file counts as copied
// too.
Counters countersOf(const TransferState &state)
{
    return {state.copied(), state.skipped(), state.renamed(), state.failed(), state.deletedFromDevice(), state.keptOnDevice()};
}

// The members down to cancelAt set up a run, those from phase on are what it must leave. The
// defaults describe a copy-only run that ends in done with nothing copied, logged or requested, so
// a scenario names only what differs.
struct Scenario {
    // Also becomes the test's name in the runner, where googletest accepts only letters, digits
    // and underscores and needs each name to be unique.
    std::string name;
    std::vector<std::vector<File>> units; // each unit: primary, paired, extras
    bool copyOnly = true;
    bool convertHeic = false;
    std::map<std::string, std::string> existing = {}; // files in the destination before the run
    std::optional<std::pair<QString, double>> cancelAt = std::nullopt; // once this file's progress reaches the fraction

    TransferPhase phase = TransferPhase::done;
    std::optional<QString> message = std::nullopt;
    Counters counters = {};
    bool deleteRefused = false;
    std::map<std::string, std::string> files = {}; // every file below the destination afterwards, the log apart
    std::vector<std::string> rows = {};            // CSV rows after the header; {t} is the time, {d} the destination
    std::vector<std::string> requests = {};        // copy, permission and delete requests, in order
    // Ids missing from this list must be gone from the device, so an original that stays by
    // mistake fails as surely as one deleted by mistake.
    std::vector<std::string> leftOnDevice = {};
};

// googletest picks this up by argument-dependent lookup; otherwise a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

FakeWpdHost::StoredObject bytes(std::string content)
{
    return {.bytes = std::move(content)};
}

// Owns both ends of the bridge, the service under test and the helpers for reading back its
// results. Each test gets a new instance, so the disk, the host's call list and the clock start
// afresh per test but carry over between runs within one.
class TransferServiceTest : public ::testing::Test
{
protected:
    TransferServiceTest() { m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), {}); }

    // One level below the temporary root, so that a scenario can list the root and see anything
    // written beside the folder. The folder itself is not created here; runs start without it
    // unless a test puts something there first.
    QString destination() const { return m_root.filePath(u"Photos"_s); }

    // Year folders are the default here, which is why expected paths start with 2023 for dated
    // files and 2024 for undated ones.
    AppSettings settings(bool copyOnly, bool convertHeic = false, FolderLayout layout = FolderLayout::year) const
    {
        return AppSettings({.destination = destination(), .layout = layout, .convertHeicToJpg = convertHeic, .copyOnly = copyOnly});
    }

    // Empties the destination between runs (a file system mounted there stays).
    void clearDestination() const
    {
        QDir folder(destination());
        for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // isDir() follows links, so a link to a folder would be emptied at its target by
            // removeRecursively(); the second test sends links to QFile::remove(), which takes
            // away the link alone.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }

    // A file written as an earlier run would have left it, with the given modification time.
    void writeFileModified(const QString &relative, const std::string &content, const QDateTime &modified) const
    {
        writeFile(relative, content);
        QFile file(QDir(destination()).filePath(relative));
        // Opened without truncating: WriteOnly alone would empty the file. The time is set after
        // writeFile() has closed its handle, since a later write would move it to the present
        // again.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // Splits each unit by position: the first file is the primary, the second the paired one, the
    // rest are extras. A unit must hold at least one file, since items[0] is read without a check.
    static std::vector<MediaUnit> unitsOf(const std::vector<std::vector<File>> &units)
    {
        std::vector<MediaUnit> result;
        for (const auto &files : units) {
            std::vector<MediaItem> items;
            for (const File &file : files) {
                // The listed size is the byte count of the stored object unless the case gives
                // another, which is how a listing that disagrees with the bytes is made: "abcd"
                // listed as 10 bytes must fail as a size mismatch. The items share one parent
                // path, and dated ones share kTaken.
                items.emplace_back(MediaItem::Fields{
                    .objectId = QString::fromStdString(file.objectId),
                    .name = file.name,
                    .parentPath = u"/DCIM/100APPLE"_s,
                    .size = file.deviceSize.value_or(static_cast<std::int64_t>(file.stored.bytes.size())),
                    .date = file.dated ? std::optional(kTaken) : std::nullopt});
            }
            std::optional<MediaItem> paired = items.size() > 1 ? std::optional(items[1]) : std::nullopt;
            // The minimum keeps the start of the range inside the vector: with one file it is
            // begin() + 1, which equals end(), and the extras are empty; with three files it is
            // begin() + 2 and the third becomes the only extra.
            result.emplace_back(items[0], paired, std::vector<MediaItem>(items.begin() + std::min<std::ptrdiff_t>(2, std::ssize(items)), items.end()));
        }
        return result;
    }

    // Has to be called before run() and with the same units. emplace() keeps the first object of a
    // repeated id, so a duplicate would be served with the wrong bytes unnoticed.
    void serve(const std::vector<std::vector<File>> &units)
    {
        std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
        for (const auto &files : units) {
            for (const File &file : files)
                objects.emplace(file.objectId, file.stored);
        }
        m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), std::move(objects), 4);
    }

    // Returns the end state once the run is over. Meanwhile the updates go through onUpdate(), so
    // a pending m_cancelAt takes effect here but not in tests that pass a callback of their own.
    TransferState run(const std::vector<std::vector<File>> &units, const AppSettings &runSettings)
    {
        return await(m_service.run(m_device, [this](const TransferState &state) { onUpdate(state); }, runSettings, unitsOf(units)));
    }

    void onUpdate(const TransferState &state)
    {
        m_states.push_back(state);
        // For a.MOV with 20 bytes and the fraction 0.2 the cancel comes with the first update that
        // shows at least 4 bytes; 1.0 waits until the last byte is reported. The file name has to
        // match too, as the fraction is that of the current file alone.
        if (m_cancelAt && state.currentFile() == m_cancelAt->first && state.fileProgress() >= m_cancelAt->second) {
            // Cleared before cancel() so that the request is made once, even if cancelling leads
            // straight to another update.
            m_cancelAt.reset();
            m_service.cancel();
        }
    }

    void writeFile(const QString &relative, const std::string &content) const
    {
        const QString path = QDir(destination()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }

    // Every file below the destination (hidden ones included) except the log and checksum list, by relative path.
    std::map<std::string, std::string> filesOnDisk() const
    {
        std::map<std::string, std::string> files;
        // With hidden files in the list, a leftover in the staging folder shows up as an extra
        // entry. A missing destination gives an empty map.
        QDirIterator it(destination(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Both are compared on their own by logBytes() and manifest(); the scenarios would
            // otherwise have to spell out digests and times in their file lists.
            if (QFileInfo(path).fileName() == kLogName || QFileInfo(path).fileName() == kManifestName)
                continue;
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files.emplace(QDir(destination()).relativeFilePath(path).toStdString(), file.readAll().toStdString());
        }
        return files;
    }

    QByteArray logBytes() const
    {
        QFile file(QDir(destination()).filePath(kLogName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The rows as they must appear: {t} becomes the clock's time, {d} the destination.
    QByteArray expectedLog(const std::vector<std::string> &rows) const
    {
        // Starting with the header means that an empty list of rows still expects a file, which is
        // what the emptyListingWritesOnlyTheHeader scenario checks.
        QByteArray expected = kHeader;
        for (const std::string &row : rows) {
            QByteArray line = QByteArray::fromStdString(row);
            // The stamp is kNow written with six decimals: 250 milliseconds plus 125 microseconds
            // is .250125. The destination is filled in here because the temporary folder has
            // another name each time.
            line.replace("{t}", "2024-05-01T10:15:00.250125").replace("{d}", destination().toUtf8());
            expected += line + "\r\n";
        }
        return expected;
    }

    // The checksum list as relative path -> digest; it must name each path once.
    std::map<std::string, std::string> manifest() const
    {
        std::map<std::string, std::string> entries;
        QFile file(QDir(destination()).filePath(kManifestName));
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            // The line form of sha256sum: 64 hex digits, two spaces, then the path, so the digest
            // is left(64) and the path starts at 66. The test of a move with conversion feeds the
            // same file to that tool.
            EXPECT_EQ(line.indexOf("  "), 64) << line.toStdString();
            EXPECT_TRUE(entries.emplace(line.mid(66).toStdString(), line.left(64).toStdString()).second) << line.toStdString();
        }
        return entries;
    }

    // What the checksum list must hold after a run: every file a row names as placed or already there, with
    // the digest of what is on disk.
    std::map<std::string, std::string> expectedManifest(const TransferState &end) const
    {
        // Digests are computed from the files found on disk now, not taken from the run, so a
        // wrong digest in the list is caught. The result goes by rows with a target. A file
        // skipped unread has a target but no line, and a JPG beside its HEIC has a line but no
        // row, so tests with those adjust or replace this expectation.
        std::map<std::string, std::string> expected;
        const std::map<std::string, std::string> onDisk = filesOnDisk();
        for (std::size_t i = 0; i < end.log().size(); ++i) {
            const auto &target = end.log()[i].target();
            if (!target)
                continue;
            const std::string relative = QDir(destination()).relativeFilePath(*target).toStdString();
            const auto content = onDisk.find(relative);
            EXPECT_NE(content, onDisk.end()) << relative;
            if (content != onDisk.end())
                expected[relative] = QCryptographicHash::hash(QByteArray::fromStdString(content->second), QCryptographicHash::Sha256).toHex().toStdString();
        }
        return expected;
    }

    // Messages reach the host in order, so once this round trip is back, everything sent before it has arrived.
    void drainBridge()
    {
        (void)await(m_channel.listDevices());
    }

    // The stream's cancel travels to the host like any message, so it may still be on its way.
    bool progressSubscriptionEnded() const
    {
        return tarvane::test::waitUntil([this] { return !m_host.hasListener(); }, 5s);
    }

    // The copy, permission and delete requests the host received, as "method objectId".
    std::vector<std::string> deviceRequests() const
    {
        // Requests of other kinds, such as the device listing sent by drainBridge(), are left out.
        // Calls pile up over the whole test, so a test with several runs has to cut off the
        // earlier ones.
        std::vector<std::string> requests;
        for (const auto &call : m_host.calls()) {
            if (call.method == method::kCopyObject || call.method == method::kCanDelete || call.method == method::kDeleteObject)
                requests.push_back(call.method + ' ' + tarvane::protocol::GetStringArgument(call.arguments, "objectId"));
        }
        return requests;
    }

    // Members are destroyed in reverse order, so the temporary folder goes last, after the service
    // and the log that work on files in it.
    QTemporaryDir m_root;
    // Declared ahead of the host and the channel because each of them is built on one of its ends.
    tarvane::engine::MessengerLink m_link;
    FakeWpdHost m_host{m_link.hostEnd()};
    WpdChannel m_channel{m_link.appEnd()};
    LocalFileSystem m_fileSystem;
    // The log and the service read this through their lambdas at each call, so a test can move the
    // time in the middle of a run.
    LocalTimestamp m_now = kNow;
    LogService m_log{m_fileSystem, [this] { return m_now; }};
    TransferService m_service{m_channel, m_fileSystem, m_log, [this] { return m_now; }};
    DeviceInfo m_device{u"dev-1"_s, u"Test iPhone"_s, true};
    // Grows over the runs of a test; one that wants the second run alone clears it first.
    std::vector<TransferState> m_states;
    std::optional<std::pair<QString, double>> m_cancelAt;
};

class TransferScenarioTest : public TransferServiceTest, public ::testing::WithParamInterface<Scenario>
{
};

// Checks a run from several sides at once: end state, disk, log text, checksum list, requests and
// what is left on the device. A deletion thus has to agree in the row, the counter, the request
// list and the host's store.
TEST_P(TransferScenarioTest, leavesTheExpectedFilesLogAndOriginals)
{
    const Scenario &s = GetParam();
    // These files get the present as their modification time, not kTaken, so the quick check by
    // name, size and date does not match them and the run has to read the device's file and
    // compare contents.
    for (const auto &[path, content] : s.existing)
        writeFile(QString::fromStdString(path), content);
    serve(s.units);
    m_cancelAt = s.cancelAt;

    const TransferState end = run(s.units, settings(s.copyOnly, s.convertHeic));

    EXPECT_EQ(end.phase(), s.phase);
    EXPECT_EQ(end.message().value_or(u"(none)"_s).toStdString(), s.message.value_or(u"(none)"_s).toStdString());
    EXPECT_EQ(countersOf(end), s.counters);
    EXPECT_EQ(end.deleteRefused(), s.deleteRefused);
    EXPECT_EQ(end.log().size(), s.rows.size());
    if (s.phase == TransferPhase::done || s.phase == TransferPhase::cancelled) {
        EXPECT_EQ(end.fileProgress(), 1.0);
    }
    // The returned state must also have been the last one reported, or a screen that only follows
    // updates would stop short of the end.
    EXPECT_EQ(m_states.back(), end);

    EXPECT_EQ(filesOnDisk(), s.files);
    EXPECT_FALSE(QFileInfo::exists(QDir(destination()).filePath(u".tarvane_staging"_s)));
    // Nothing was written beside the destination.
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"Photos"_s});
    EXPECT_EQ(logBytes().toStdString(), expectedLog(s.rows).toStdString());
    EXPECT_EQ(manifest(), expectedManifest(end));
    EXPECT_EQ(end.manifestPath().has_value(), !manifest().empty()) << "a list is shown once it has a line, and only then";
    EXPECT_FALSE(m_log.path()) << "the log stays open";
    EXPECT_TRUE(progressSubscriptionEnded());

    // The order is part of the rule: in the move scenario both copies of the first unit come
    // before canDelete o1, and the still's deletion before the video's. Once the permission is
    // given it is not asked for again, so o3 goes without canDelete; while the answer stays
    // unknown, it is asked for with each unit.
    EXPECT_EQ(deviceRequests(), s.requests);
    for (const auto &files : s.units) {
        for (const File &file : files) {
            const bool expectedLeft = std::ranges::find(s.leftOnDevice, file.objectId) != s.leftOnDevice.end();
            EXPECT_EQ(m_host.hasObject(file.objectId), expectedLeft) << file.objectId;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, TransferScenarioTest, ::testing::Values(
    Scenario{
        // A HEIC that cannot be decoded is kept as it came; only its row says that it has no JPG.
        .name = "copyOnlyKeepsOriginalsAndAHeicThatCannotBeConverted",
        .units = {{{"o1", u"IMG_0001.HEIC"_s, bytes("heic-one")}, {"o2", u"IMG_0001.MOV"_s, bytes("movie-one")}}},
        .convertHeic = true,
        .counters = {2, 0, 0, 0, 0, 2},
        .files = {{"2023/IMG_0001.HEIC", "heic-one"}, {"2023/IMG_0001.MOV", "movie-one"}},
        .rows = {R"csv("{t}","IMG_0001.HEIC","{d}/2023/IMG_0001.HEIC","","copiedOnly","kept on device (copy-only mode); JPG: conversion failed (it is not a readable HEIC file: Invalid input: No 'ftyp' box)")csv",
                 R"csv("{t}","IMG_0001.MOV","{d}/2023/IMG_0001.MOV","","copiedOnly","kept on device (copy-only mode)")csv"},
        .requests = {"copyObject o1", "copyObject o2"},
        .leftOnDevice = {"o1", "o2"}},
    Scenario{
        .name = "moveModeDeletesStillThenVideoOnlyAfterBothArePlaced",
        .units = {{{"o1", u"IMG_0001.HEIC"_s, {.bytes = "heic-one", .canDelete = true}}, {"o2", u"IMG_0001.MOV"_s, bytes("movie-one")}},
                  {{"o3", u"IMG_0002.JPG"_s, bytes("jpeg"), std::nullopt, false}}},
        .copyOnly = false,
        .counters = {3, 0, 0, 0, 3, 0},
        .files = {{"2023/IMG_0001.HEIC", "heic-one"}, {"2023/IMG_0001.MOV", "movie-one"}, {"2024/IMG_0002.JPG", "jpeg"}},
        .rows = {R"csv("{t}","IMG_0001.HEIC","{d}/2023/IMG_0001.HEIC","","moved","deleted from device")csv",
                 R"csv("{t}","IMG_0001.MOV","{d}/2023/IMG_0001.MOV","","moved","deleted from device")csv",
                 R"csv("{t}","IMG_0002.JPG","{d}/2024/IMG_0002.JPG","","moved","deleted from device")csv"},
        .requests = {"copyObject o1", "copyObject o2", "canDelete o1", "deleteObject o1", "deleteObject o2",
                     "copyObject o3", "deleteObject o3"}},
    Scenario{
        .name = "cancelDuringTheSecondOfThreeFilesKeepsTheUnitsOriginals",
        .units = {{{"o1", u"a.HEIC"_s, bytes("aaaaaaaaaa")}, {"o2", u"a.MOV"_s, bytes("bbbbbbbbbbbbbbbbbbbb")}, {"o3", u"a.AAE"_s, bytes("cc")}},
                  {{"o4", u"b.JPG"_s, bytes("dddd")}}},
        .copyOnly = false,
        .cancelAt = std::pair(u"a.MOV"_s, 0.2),
        .phase = TransferPhase::cancelled,
        .counters = {1, 0, 0, 0, 0, 1},
        .files = {{"2023/a.HEIC", "aaaaaaaaaa"}},
        .rows = {R"csv("{t}","a.HEIC","{d}/2023/a.HEIC","","copiedOnly","kept on device (group incomplete)")csv"},
        // The next copy is asked for while one runs; the cancel discards it.
        .requests = {"copyObject o1", "copyObject o2", "copyObject o3"},
        .leftOnDevice = {"o1", "o2", "o3", "o4"}},
    Scenario{
        .name = "cancelDuringTheLastChunkDiscardsTheFinishedCopy",
        .units = {{{"o1", u"a.JPG"_s, bytes("abcdefgh")}}, {{"o2", u"b.JPG"_s, bytes("bbbb")}}},
        .cancelAt = std::pair(u"a.JPG"_s, 1.0),
        .phase = TransferPhase::cancelled,
        .requests = {"copyObject o1", "copyObject o2"},
        .leftOnDevice = {"o1", "o2"}},
    Scenario{
        .name = "hostCancellingACopyOnItsOwnStopsTheRun",
        .units = {{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = true}}, {"o2", u"a.MOV"_s, {.bytes = "bbbb", .copyCancelled = true}}},
                  {{"o3", u"b.JPG"_s, bytes("cccc")}}},
        .copyOnly = false,
        .phase = TransferPhase::cancelled,
        .counters = {1, 0, 0, 0, 0, 1},
        .files = {{"2023/a.JPG", "aaaa"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","copiedOnly","kept on device (group incomplete)")csv"},
        .requests = {"copyObject o1", "copyObject o2"},
        .leftOnDevice = {"o1", "o2", "o3"}},
    Scenario{
        .name = "firstFileFailingWhileTheDeviceStaysSkipsItsUnitOnly",
        .units = {{{"o1", u"a.HEIC"_s, {.bytes = "aaaa", .copyError = "read failed"}}, {"o2", u"a.MOV"_s, bytes("bbbb")}},
                  {{"o3", u"b.JPG"_s, {.bytes = "cccc", .canDelete = true}}}},
        .copyOnly = false,
        .counters = {1, 0, 0, 1, 1, 0},
        .files = {{"2023/b.JPG", "cccc"}},
        .rows = {R"csv("{t}","a.HEIC","","","failed","copy failed: read failed")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","moved","deleted from device")csv"},
        // a.MOV was asked for with a.HEIC; its copy is removed with its unit.
        .requests = {"copyObject o1", "copyObject o2", "copyObject o3", "canDelete o3", "deleteObject o3"},
        .leftOnDevice = {"o1", "o2"}},
    Scenario{
        .name = "deviceUnpluggedDuringACopyEndsDisconnected",
        .units = {{{"o1", u"a.HEIC"_s, {.bytes = "aaaa", .canDelete = true}}, {"o2", u"a.MOV"_s, {.bytes = "bbbbbbbb", .disconnectDuringCopy = true}}},
                  {{"o3", u"b.JPG"_s, bytes("cccc")}}},
        .copyOnly = false,
        .phase = TransferPhase::disconnected,
        .message = kDisconnected,
        .counters = {1, 0, 0, 1, 0, 1},
        .files = {{"2023/a.HEIC", "aaaa"}},
        .rows = {R"csv("{t}","a.MOV","","","failed","copy failed: device not connected")csv",
                 R"csv("{t}","a.HEIC","{d}/2023/a.HEIC","","copiedOnly","kept on device (group incomplete)")csv"},
        .requests = {"copyObject o1", "copyObject o2"},
        .leftOnDevice = {"o1", "o2", "o3"}},
    Scenario{
        .name = "refusedPermissionKeepsEveryLaterOriginalWithoutAsking",
        .units = {{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = false}}}, {{"o2", u"b.JPG"_s, {.bytes = "bbbb", .canDelete = true}}}},
        .copyOnly = false,
        .message = kRefused,
        .counters = {2, 0, 0, 0, 0, 2},
        .deleteRefused = true,
        .files = {{"2023/a.JPG", "aaaa"}, {"2023/b.JPG", "bbbb"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","copiedOnly","kept on device (deletion not permitted)")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","copiedOnly","kept on device (deletion not permitted)")csv"},
        .requests = {"copyObject o1", "canDelete o1", "copyObject o2"},
        .leftOnDevice = {"o1", "o2"}},
    Scenario{
        .name = "unknownPermissionStillAsksForTheDeletion",
        .units = {{{"o1", u"a.JPG"_s, bytes("aaaa")}}},
        .copyOnly = false,
        .counters = {1, 0, 0, 0, 1, 0},
        .files = {{"2023/a.JPG", "aaaa"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","moved","deleted from device")csv"},
        .requests = {"copyObject o1", "canDelete o1", "deleteObject o1"}},
    Scenario{
        .name = "notPermittedAfterDeletionsSwitchesTheRestToKeeping",
        .units = {{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = true}}},
                  {{"o2", u"b.JPG"_s, {.bytes = "bbbb", .deleteStatus = "notPermitted"}}},
                  {{"o3", u"c.JPG"_s, bytes("cccc")}}},
        .copyOnly = false,
        .message = kRefused,
        .counters = {3, 0, 0, 0, 1, 2},
        .deleteRefused = true,
        .files = {{"2023/a.JPG", "aaaa"}, {"2023/b.JPG", "bbbb"}, {"2023/c.JPG", "cccc"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","moved","deleted from device")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","copiedOnly","kept on device (deletion not permitted)")csv",
                 R"csv("{t}","c.JPG","{d}/2023/c.JPG","","copiedOnly","kept on device (deletion not permitted)")csv"},
        .requests = {"copyObject o1", "canDelete o1", "deleteObject o1", "copyObject o2", "deleteObject o2", "copyObject o3"},
        .leftOnDevice = {"o2", "o3"}},
    Scenario{
        .name = "failedDeletionsKeepTheirReasonAndAskAgain",
        .units = {{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .deleteStatus = "error"}}},
                  {{"o2", u"b.JPG"_s, {.bytes = "bbbb", .deleteBridgeError = "wpd_error"}}},
                  {{"o3", u"c.JPG"_s, bytes("cccc")}}},
        .copyOnly = false,
        .counters = {3, 0, 0, 0, 1, 2},
        .files = {{"2023/a.JPG", "aaaa"}, {"2023/b.JPG", "bbbb"}, {"2023/c.JPG", "cccc"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","copiedOnly","kept on device (delete failed: )")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","copiedOnly","kept on device (delete failed: wpd_error)")csv",
                 R"csv("{t}","c.JPG","{d}/2023/c.JPG","","moved","deleted from device")csv"},
        .requests = {"copyObject o1", "canDelete o1", "deleteObject o1", "copyObject o2", "canDelete o2", "deleteObject o2",
                     "copyObject o3", "canDelete o3", "deleteObject o3"},
        .leftOnDevice = {"o1", "o2"}},
    Scenario{
        .name = "identicalFileIsSkippedAndItsOriginalStillDeleted",
        .units = {{{"o1", u"a.JPG"_s, {.bytes = "same", .canDelete = true}}}},
        .copyOnly = false,
        .existing = {{"2023/a.JPG", "same"}},
        .counters = {0, 1, 0, 0, 1, 0},
        .files = {{"2023/a.JPG", "same"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","alreadyPresent","deleted from device")csv"},
        .requests = {"copyObject o1", "canDelete o1", "deleteObject o1"}},
    Scenario{
        .name = "differentContentOfTheSameLengthGetsTheNextFreeName",
        .units = {{{"o1", u"a.JPG"_s, bytes("new!")}}},
        .existing = {{"2023/a.JPG", "old!"}, {"2023/a_1.JPG", "older"}},
        .counters = {1, 0, 1, 0, 0, 1},
        .files = {{"2023/a.JPG", "old!"}, {"2023/a_1.JPG", "older"}, {"2023/a_2.JPG", "new!"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a_2.JPG","a.JPG","renamed","kept on device (copy-only mode)")csv"},
        .requests = {"copyObject o1"},
        .leftOnDevice = {"o1"}},
    Scenario{
        // An earlier run placed this photo under a free name beside a different file: it is found there, not copied again.
        .name = "aCopyAlreadyUnderAFreeNameIsNotPlacedAgain",
        .units = {{{"o1", u"a.JPG"_s, bytes("mine")}}},
        .existing = {{"2023/a.JPG", "mien"}, {"2023/a_1.JPG", "elsewhere"}, {"2023/a_2.JPG", "mine"}},
        .counters = {0, 1, 0, 0, 0, 1},
        .files = {{"2023/a.JPG", "mien"}, {"2023/a_1.JPG", "elsewhere"}, {"2023/a_2.JPG", "mine"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a_2.JPG","","alreadyPresent","kept on device (copy-only mode)")csv"},
        .requests = {"copyObject o1"},
        .leftOnDevice = {"o1"}},
    Scenario{
        .name = "byteCountsThatDisagreeFailTheFile",
        .units = {{{"o1", u"a.JPG"_s, bytes("abcd"), 10}},
                  {{"o2", u"b.JPG"_s, {.bytes = "abcd", .reportedBytesWritten = 3}}},
                  {{"o3", u"c.JPG"_s, {.bytes = "abcd", .omitBytesWritten = true}}},
                  {{"o4", u"d.JPG"_s, bytes("")}}},
        .counters = {1, 0, 0, 3, 0, 1},
        .files = {{"2023/d.JPG", ""}},
        .rows = {R"csv("{t}","a.JPG","","","failed","size mismatch: expected 10 bytes, got 4. On the iPhone, set Settings > Photos > Transfer to Mac or PC to Keep Originals.")csv",
                 R"csv("{t}","b.JPG","","","failed","size mismatch: expected 4 bytes, got 4")csv",
                 R"csv("{t}","c.JPG","","","failed","size mismatch: expected 4 bytes, got 4")csv",
                 R"csv("{t}","d.JPG","{d}/2023/d.JPG","","copiedOnly","kept on device (copy-only mode)")csv"},
        .requests = {"copyObject o1", "copyObject o2", "copyObject o3", "copyObject o4"},
        .leftOnDevice = {"o1", "o2", "o3", "o4"}},
    Scenario{
        .name = "sizesTheDeviceCannotVouchForArePlacedButKeepTheirWholeUnit",
        .units = {{{"o1", u"a.HEIC"_s, {.bytes = "heic", .canDelete = true}}, {"o2", u"a.MOV"_s, bytes("a movie past 4 GiB"), 4294967295}},
                  {{"o3", u"b.MOV"_s, bytes("cut short"), 0}},
                  {{"o4", u"c.JPG"_s, bytes("cccc")}}},
        .copyOnly = false,
        .counters = {4, 0, 0, 0, 1, 3},
        .files = {{"2023/a.HEIC", "heic"}, {"2023/a.MOV", "a movie past 4 GiB"}, {"2023/b.MOV", "cut short"}, {"2023/c.JPG", "cccc"}},
        .rows = {R"csv("{t}","a.HEIC","{d}/2023/a.HEIC","","copiedOnly","kept on device (a file of its group has no size reported by the device)")csv",
                 R"csv("{t}","a.MOV","{d}/2023/a.MOV","","copiedOnly","kept on device (size not reported by the device)")csv",
                 R"csv("{t}","b.MOV","{d}/2023/b.MOV","","copiedOnly","kept on device (size not reported by the device)")csv",
                 R"csv("{t}","c.JPG","{d}/2023/c.JPG","","moved","deleted from device")csv"},
        .requests = {"copyObject o1", "copyObject o2", "copyObject o3", "copyObject o4", "canDelete o4", "deleteObject o4"},
        .leftOnDevice = {"o1", "o2", "o3"}},
    Scenario{
        .name = "aCopyTheDiskDoesNotHoldAsSentFailsAndKeepsItsOriginal",
        .units = {{{"o1", u"a.JPG"_s, {.bytes = "abcd", .diskKeeps = "abXd", .canDelete = true}}},
                  {{"o2", u"b.JPG"_s, {.bytes = "bbbb", .reportedSha256 = ""}}},
                  {{"o3", u"c.JPG"_s, {.bytes = "cccc", .reportedSha256 = std::string(64, '0')}}},
                  {{"o4", u"d.JPG"_s, {.bytes = "dddd", .reportedSha256 = "not a digest"}}},
                  {{"o5", u"e.JPG"_s, bytes("eeee")}}},
        .copyOnly = false,
        .counters = {1, 0, 0, 4, 1, 0},
        .files = {{"2023/e.JPG", "eeee"}},
        .rows = {R"csv("{t}","a.JPG","","","failed","verification failed: the copy on disk differs from what the device sent")csv",
                 R"csv("{t}","b.JPG","","","failed","verification failed: the copy came without a checksum of what the device sent")csv",
                 R"csv("{t}","c.JPG","","","failed","verification failed: the copy on disk differs from what the device sent")csv",
                 R"csv("{t}","d.JPG","","","failed","verification failed: the copy came without a checksum of what the device sent")csv",
                 R"csv("{t}","e.JPG","{d}/2023/e.JPG","","moved","deleted from device")csv"},
        .requests = {"copyObject o1", "copyObject o2", "copyObject o3", "copyObject o4", "copyObject o5", "canDelete o5", "deleteObject o5"},
        .leftOnDevice = {"o1", "o2", "o3", "o4"}},
    Scenario{
        .name = "copyFailuresCarryTheHostsReason",
        .units = {{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .copyError = ""}}}, {{"", u"b.JPG"_s, bytes("bbbb")}}},
        .counters = {0, 0, 0, 2, 0, 0},
        .rows = {R"csv("{t}","a.JPG","","","failed","copy failed: ")csv",
                 R"csv("{t}","b.JPG","","","failed","copy failed: copyObject requires id, objectId and tempPath")csv"},
        .requests = {"copyObject o1", "copyObject "},
        .leftOnDevice = {"o1", ""}},
    Scenario{
        .name = "deviceNamesNeverLeaveTheUnitsFolder",
        .units = {{{"o1", uR"(..\..\x.jpg)"_s, bytes("one")}}, {{"o2", uR"(C:\x.jpg)"_s, bytes("two")}},
                  {{"o3", u"../../y.jpg"_s, bytes("three")}}, {{"o4", u"DCIM/.."_s, bytes("four")}}},
        .counters = {3, 0, 1, 1, 0, 3},
        .files = {{"2023/x.jpg", "one"}, {"2023/x_1.jpg", "two"}, {"2023/y.jpg", "three"}},
        .rows = {R"csv("{t}","..\..\x.jpg","{d}/2023/x.jpg","","copiedOnly","kept on device (copy-only mode)")csv",
                 R"csv("{t}","C:\x.jpg","{d}/2023/x_1.jpg","C:\x.jpg","renamed","kept on device (copy-only mode)")csv",
                 R"csv("{t}","../../y.jpg","{d}/2023/y.jpg","","copiedOnly","kept on device (copy-only mode)")csv",
                 R"csv("{t}","DCIM/..","","","failed","invalid file name: ""DCIM/..""")csv"},
        .requests = {"copyObject o1", "copyObject o2", "copyObject o3"},
        .leftOnDevice = {"o1", "o2", "o3", "o4"}},
    Scenario{
        .name = "emptyListingWritesOnlyTheHeader",
        .units = {}}),
    [](const ::testing::TestParamInfo<Scenario> &info) { return info.param.name; });
// clang-format on

// With conversion on, each placed HEIC gets a JPG beside it, listed in the checksum list and named in the HEIC's row.
// Originals follow their HEIC's own verification: a HEIC that cannot be converted still leaves the device in move
// mode, its row says why it has no JPG, and the summary counts it.
TEST_F(TransferServiceTest, moveWithConversionAddsVerifiedJpgsAndDeletesOriginalsOnTheirHeicAlone)
{
    const QImage picture = tarvane::sample::drawPhoto(4, u"Pier"_s, 30000);
    const QByteArray heic = tarvane::sample::encodeHeic({.pixels = picture, .displayP3 = true});
    // The second HEIC is cut in half: it arrives exactly as the device holds it, so its copy
    // verifies, but it cannot be decoded. This separates a failed conversion from a failed copy.
    const std::vector<std::vector<File>> units = {
        {{"o1", u"IMG_0001.HEIC"_s, {.bytes = heic.toStdString(), .canDelete = true}},
         {"o2", u"IMG_0001.MOV"_s, {.bytes = "movie-one", .canDelete = true}}},
        {{"o3", u"IMG_0002.HEIC"_s, {.bytes = heic.left(heic.size() / 2).toStdString(), .canDelete = true}}},
        {{"o4", u"IMG_0003.JPG"_s, {.bytes = "jpeg", .canDelete = true}}},
    };
    // Takes the place of serve(), which passes 4 as the last argument; the pictures here are far
    // larger than the few bytes of the other scenarios.
    std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
    for (const auto &files : units)
        for (const File &file : files)
            objects.emplace(file.objectId, file.stored);
    m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), std::move(objects), 64 * 1024);

    const TransferState end = run(units, settings(false, true));

    EXPECT_EQ(end.phase(), TransferPhase::done);
    // The half HEIC counts among the four copied and four deleted files; it is missing from failed
    // and shows up in notConverted alone.
    EXPECT_EQ(countersOf(end), (Counters{4, 0, 0, 0, 4, 0}));
    EXPECT_EQ(end.notConverted(), 1);
    for (const char *id : {"o1", "o2", "o3", "o4"})
        EXPECT_FALSE(m_host.hasObject(id)) << id;

    const QString jpgPath = QDir(destination()).filePath(u"2023/IMG_0001.JPG"_s);
    // An unreadable or missing JPG loads as a null image with an empty size, so this one check
    // covers existence, readability and dimensions.
    EXPECT_EQ(QImage(jpgPath).size(), picture.size());
    EXPECT_FALSE(QFileInfo::exists(QDir(destination()).filePath(u"2023/IMG_0002.JPG"_s)));
    // Four files, four rows: the JPG gets none of its own. The rows are indexed below, hence the
    // ASSERT.
    ASSERT_EQ(end.log().size(), 4u);
    // Rows keep the order of their decisions even though a JPG is made after its unit has moved on.
    EXPECT_EQ(end.log()[0].source(), u"IMG_0001.HEIC"_s);
    EXPECT_EQ(end.log()[0].detail(), u"deleted from device; JPG: IMG_0001.JPG"_s);
    EXPECT_EQ(end.log()[1].detail(), u"deleted from device"_s);
    EXPECT_TRUE(end.log()[2].detail().startsWith(u"deleted from device; JPG: conversion failed (it is not a readable HEIC file"_s))
        << end.log()[2].detail().toStdString();
    EXPECT_EQ(end.log()[3].source(), u"IMG_0003.JPG"_s);

    // expectedManifest() goes by the rows and so does not know the JPG; its line is added by hand
    // from the bytes on disk.
    std::map<std::string, std::string> expected = expectedManifest(end);
    QFile jpg(jpgPath);
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    expected["2023/IMG_0001.JPG"] = QCryptographicHash::hash(jpg.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
    EXPECT_EQ(manifest(), expected);

    QProcess check;
    // The paths in the list are relative, so the tool has to run inside the destination. Its exit
    // code is 0 only when each listed file is there and matches.
    check.setWorkingDirectory(destination());
    check.start(u"sha256sum"_s, {u"-c"_s, kManifestName});
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString() << check.readAllStandardError().toStdString();
}

TEST_F(TransferServiceTest, withoutADestinationNothingHappens)
{
    serve({{{"o1", u"a.JPG"_s, bytes("aaaa")}}});
    const TransferState end = await(m_service.run(m_device, [this](const TransferState &state) { onUpdate(state); },
                                                  AppSettings({.destination = u""_s, .copyOnly = true}),
                                                  unitsOf({{{"o1", u"a.JPG"_s, bytes("aaaa")}}})));
    EXPECT_EQ(end.phase(), TransferPhase::error);
    EXPECT_EQ(end.message(), u"No destination folder selected."_s);
    EXPECT_EQ(end.total(), 1);
    // The refusal is the first and last update, with no preparing or copying state before it.
    ASSERT_EQ(m_states.size(), 1u);
    EXPECT_EQ(m_states.front(), end);
    // Without the round trip a copy request still under way would be missed, and the count below
    // would be taken too early.
    drainBridge();
    EXPECT_EQ(m_host.calls().size(), 1u) << "only the drain's own request";
    EXPECT_EQ(m_host.listenCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(TransferServiceTest, aDestinationThatCannotBeMadeEndsTheRunInErrorBeforeAnyCopy)
{
    // A plain file at the destination's own path makes it impossible to create the folder there.
    QFile blocker(destination());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, bytes("aaaa")}}};
    serve(units);

    const TransferState end = run(units, settings(true));

    EXPECT_EQ(end.phase(), TransferPhase::error);
    EXPECT_TRUE(end.message().value_or(QString()).startsWith(u"Could not use the destination: "_s)) << end.message()->toStdString();
    EXPECT_TRUE(end.message()->endsWith(destination())) << end.message()->toStdString();
    drainBridge();
    EXPECT_EQ(m_host.callCount(method::kCopyObject), 0);
    EXPECT_EQ(m_host.listenCount(), 0);
    EXPECT_FALSE(m_log.path());
}

// A problem with one unit's folder fails that unit alone; the run goes on and says what happened.
TEST_F(TransferServiceTest, aDatedFolderBlockedByAFileFailsOnlyItsUnit)
{
    // The file takes the name of the year folder that dated units need. The undated second unit
    // goes to 2024, so it is not affected.
    writeFile(u"2023"_s, "not a folder");
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = true}}, {"o2", u"a.MOV"_s, bytes("bbbb")}},
                                               {{"o3", u"b.JPG"_s, bytes("cccc"), std::nullopt, false}}};
    serve(units);

    const TransferState end = run(units, settings(false));

    EXPECT_EQ(end.phase(), TransferPhase::done);
    // One copied and deleted, one failed: o2 has neither a row nor a count of its own, since the
    // unit is given up at its first file.
    EXPECT_EQ(countersOf(end), (Counters{1, 0, 0, 1, 1, 0}));
    ASSERT_EQ(end.log().size(), 2u);
    EXPECT_EQ(end.log()[0].outcome(), tarvane::app::LogOutcome::failed);
    EXPECT_TRUE(end.log()[0].detail().startsWith(u"could not place the file: "_s)) << end.log()[0].detail().toStdString();
    EXPECT_TRUE(end.log()[0].detail().contains(destination() + u"/2023"_s)) << end.log()[0].detail().toStdString();
    // o2 was read while o1 was being placed; that copy is dropped with its unit.
    EXPECT_EQ(deviceRequests(), (std::vector<std::string>{"copyObject o1", "copyObject o2", "copyObject o3", "canDelete o3", "deleteObject o3"}));
    // o1 was read without trouble and the host would allow its deletion, yet it stays because it
    // was never placed.
    EXPECT_TRUE(m_host.hasObject("o1"));
    EXPECT_TRUE(m_host.hasObject("o2"));
    EXPECT_EQ(filesOnDisk(), (std::map<std::string, std::string>{{"2023", "not a folder"}, {"2024/b.JPG", "cccc"}}));
    EXPECT_FALSE(m_log.path());
    EXPECT_TRUE(progressSubscriptionEnded());
}

// A second run on a folder in use, from this process or any other, touches nothing.
TEST_F(TransferServiceTest, aSecondRunOnTheSameDestinationDoesNotStart)
{
    QDir().mkpath(destination());
    // Plays the other run by taking the staging lock by hand. It goes through the same file system
    // object as the service, so a second lock from within one process has to be refused too.
    const std::optional<int> otherRun = await(m_fileSystem.lockStaging(destination() + u"/.tarvane_staging"_s));
    ASSERT_TRUE(otherRun);
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = true}}}};
    serve(units);

    const TransferState end = run(units, settings(false));

    EXPECT_EQ(end.phase(), TransferPhase::error);
    EXPECT_EQ(end.message(), u"Another transfer is using this folder. Wait for it to finish or choose another folder."_s);
    EXPECT_FALSE(end.logPath());
    drainBridge();
    EXPECT_EQ(m_host.callCount(method::kCopyObject), 0);
    EXPECT_TRUE(m_host.hasObject("o1"));
    // The staging folder belongs to the run that holds the lock, so the refused run may not clear
    // it away on its way out.
    EXPECT_EQ(QDir(destination()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u".tarvane_staging"_s});
    await(m_fileSystem.unlockStaging(*otherRun, destination() + u"/.tarvane_staging"_s));
}

TEST_F(TransferServiceTest, cancelWhilePreparingStopsTheRunBeforeItCopies)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, bytes("aaaa")}}};
    serve(units);
    // prepare() marks a transfer as begun before run() is called, so the cancel that follows is
    // kept for it. The next test makes the same cancel without prepare(), and there it has no
    // effect.
    m_service.prepare();
    m_service.cancel();

    const TransferState end = run(units, settings(false));

    EXPECT_EQ(end.phase(), TransferPhase::cancelled);
    EXPECT_EQ(m_host.callCount(method::kCopyObject), 0);
    EXPECT_EQ(filesOnDisk(), (std::map<std::string, std::string>{}));
    // The log is begun even for a run cancelled this early, so it exists with its header and no
    // rows.
    EXPECT_EQ(logBytes(), kHeader);
    EXPECT_FALSE(m_log.path());
}

TEST_F(TransferServiceTest, aCancelOutsideAnyTransferIsForgotten)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, bytes("aaaa")}}};
    serve(units);
    // No transfer is being prepared or run at this point, so nothing takes this request.
    m_service.cancel();
    // Also leaves a.JPG at the destination, which the last run of this test relies on.
    EXPECT_EQ(run(units, settings(true)).phase(), TransferPhase::done);

    // Nor does a cancelled run leave its request behind for the next one.
    m_cancelAt = std::pair(u"a.JPG"_s, 0.0);
    // A fraction of 0.0 is met by the first update that names the file, whether or not any byte
    // was read.
    EXPECT_EQ(run(units, settings(true)).phase(), TransferPhase::cancelled);
    // prepare() must start clean: if the cancel of the run before lingered, the next run would end
    // as cancelled.
    m_service.prepare();
    const TransferState again = run(units, settings(true));
    EXPECT_EQ(again.phase(), TransferPhase::done);
    // The first run placed the file with the device's date, so this one finds it by name, size and
    // date and skips it.
    EXPECT_EQ(again.skipped(), 1);
}

TEST_F(TransferServiceTest, onlyProgressOfTheCurrentCopyWithAKnownTotalMoves)
{
    serve({});
    // Replaces the host's own copy routine so that the test decides which events arrive and in
    // which order. The ASSERT inside leaves only the lambda, not the test.
    m_host.handle(method::kCopyObject, [this](const tarvane::engine::MethodCall &call, std::unique_ptr<tarvane::engine::MethodResult> result) {
        QFile file(QString::fromStdString(tarvane::protocol::GetStringArgument(call.arguments, "tempPath")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abcd");
        file.close();
        // An id that is not the current file. If it counted, 1 of 4 bytes would show as 0.25 in
        // the list below.
        m_host.sendEvent(tarvane::protocol::progressEventMap("other", 1, 4));
        // With a total of 0 there is no fraction to work out, so the event must be passed over.
        m_host.sendEvent(tarvane::protocol::progressEventMap("o1", 1, 0));
        // The byte count is a text here instead of a number; a malformed event must be ignored,
        // not end the run.
        m_host.sendEvent(tarvane::engine::EncodableMap{{"objectId", "o1"}, {"bytes", "1"}, {"total", std::int64_t{4}}});
        // 3 of 4 bytes, the 0.75 expected below.
        m_host.sendEvent(tarvane::protocol::progressEventMap("o1", 3, 4));
        // Without a digest that matches the written bytes the file would fail verification and the
        // copied count would stay at 0.
        const std::string digest = QCryptographicHash::hash("abcd", QCryptographicHash::Sha256).toHex().toStdString();
        // The count has to agree with both the bytes in the file and the listed size of 4, or the
        // copy ends as a size mismatch.
        result->success(tarvane::protocol::transferOutcomeMap({.status = 0, .bytesWritten = 4, .hresult = 0, .error = {}, .sha256 = digest}));
    });

    const TransferState end = run({{{"o1", u"a.JPG"_s, bytes("abcd")}}}, settings(true));

    std::vector<double> progress;
    for (const TransferState &state : m_states)
        progress.push_back(state.fileProgress());
    // Start of the file, the one valid event, the checksum list shown, the recorded decision, the end of the run.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 0.0, 0.75, 0.75, 0.75, 1.0}));
    EXPECT_EQ(end.copied(), 1);
}

// The device reads the next file while the current one is hashed and placed, except across the end of a
// unit in move mode, where the unit's originals are deleted with no copy running beside them.
TEST_F(TransferServiceTest, theNextFileIsReadWhileTheCurrentOneIsPlaced)
{
    // Each unit has one file, so in move mode the second copy would already cross a unit's end and
    // has to wait: 1 request. In copy-only mode it may start early: 2 requests.
    const struct {
        const char *what;
        bool copyOnly;
        int copiesRequestedWhenTheFirstIsRecorded;
    } cases[] = {{"copy-only", true, 2}, {"move", false, 1}};
    for (const auto &c : cases) {
        const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = true}}},
                                                   {{"o2", u"b.JPG"_s, bytes("bbbb")}}};
        // Otherwise the second case would find the first one's files and record them as skipped
        // instead of copied.
        QDir(destination()).removeRecursively();
        serve(units);
        const int before = m_host.callCount(method::kCopyObject);
        // -1 means not sampled yet; it also fails the comparison if no update ever shows a single
        // row.
        int copiesRequested = -1;
        const TransferState end = await(m_service.run(
            m_device,
            [&](const TransferState &state) {
                // Taken at the first update with one row, the moment at which the first file's
                // outcome is recorded; later updates must not overwrite it.
                if (copiesRequested < 0 && state.log().size() == 1)
                    copiesRequested = m_host.callCount(method::kCopyObject) - before;
            },
            settings(c.copyOnly), unitsOf(units)));
        EXPECT_EQ(copiesRequested, c.copiesRequestedWhenTheFirstIsRecorded) << c.what;
        EXPECT_EQ(end.phase(), TransferPhase::done) << c.what;
        EXPECT_EQ(end.copied(), 2) << c.what;
        EXPECT_FALSE(QDir(destination() + u"/.tarvane_staging"_s).exists()) << c.what;
    }
}

TEST_F(TransferServiceTest, everyFileHasItsOwnStagingFileEvenWhenIdsLookAlikeOrAreTooLongForAName)
{
    const std::string longId(300, 'x');
    // Characters that may not stand in a file name become underscores. From this follows the clash
    // below: a:1 and a/1 both turn into a_1.partial.
    EXPECT_EQ(TransferService::stagingFileName(u"o1A:2/b"_s), u"o1A_2_b.partial"_s);
    // The two ids differ in their last character only, so simply cutting them to length would give
    // the same name.
    const QString longA = TransferService::stagingFileName(QString::fromStdString(longId + "/A"));
    const QString longB = TransferService::stagingFileName(QString::fromStdString(longId + "/B"));
    EXPECT_LE(longA.toUtf8().size(), 255);
    EXPECT_NE(longA, longB);

    // "a:1" and "a/1" share a staging name, so the second is not read while the first is placed.
    const std::vector<std::vector<File>> units{{{"a:1", u"a.JPG"_s, bytes("aaaa")}, {"a/1", u"a.MOV"_s, bytes("bbbbbbbb")}},
                                               {{longId + "/A", u"b.JPG"_s, bytes("cccc")}},
                                               {{longId + "/B", u"c.JPG"_s, bytes("dddddd")}}};
    serve(units);
    const TransferState end = run(units, settings(true));
    EXPECT_EQ(end.phase(), TransferPhase::done);
    // The clash may cost reading ahead but not a file: the different lengths and contents below
    // would reveal a copy that overwrote another.
    EXPECT_EQ(end.failed(), 0);
    EXPECT_EQ(filesOnDisk(), (std::map<std::string, std::string>{
                                 {"2023/a.JPG", "aaaa"}, {"2023/a.MOV", "bbbbbbbb"}, {"2023/b.JPG", "cccc"}, {"2023/c.JPG", "dddddd"}}));
}

TEST_F(TransferServiceTest, undatedUnitsAreFiledUnderTheDateEachOneStarts)
{
    // Without a date a unit is filed by the clock at its own start, not at the start of the run;
    // day folders make a change of one day visible.
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, bytes("aaaa"), std::nullopt, false}},
                                               {{"o2", u"b.JPG"_s, bytes("bbbb"), std::nullopt, false}}};
    serve(units);
    // More than one update can show one copied file; the flag lets the clock move by a single day.
    bool advanced = false;
    const TransferState end = await(m_service.run(
        m_device,
        [&](const TransferState &state) {
            // Midnight passes while the first unit is recorded.
            if (state.copied() == 1 && !advanced) {
                advanced = true;
                m_now += days{1};
            }
        },
        settings(true, false, FolderLayout::day), unitsOf(units)));
    EXPECT_EQ(end.phase(), TransferPhase::done);
    // filesOnDisk() leaves out the log and list only under their first-day names, so a run that
    // changed over to new names at midnight would show here as extra files.
    EXPECT_EQ(filesOnDisk(), (std::map<std::string, std::string>{{"2024-05-01/a.JPG", "aaaa"}, {"2024-05-02/b.JPG", "bbbb"}}));
}

// The quick check: in copy-only mode a file whose name, or a free name after it, holds a regular file of the
// device's size with the device's date (to the second) is recorded as already there and never read. Anything
// else is read and compared as ever; move mode and "verify all" read every file.
TEST_F(TransferServiceTest, onlyAFileOfTheSameNameSizeAndDateIsSkippedUnread)
{
    // The detail tells the two ways of being already present apart: this text for a file never
    // read, the next one for a file read and found equal.
    const QString quick = u"already at the destination (same name, size and date)"_s;
    const QString kept = u"kept on device (copy-only mode)"_s;
    enum class Kind { file, link, folder };
    struct Existing {
        QString path; // below 2023/
        std::string content;
        QDateTime modified;
        Kind kind = Kind::file;
    };
    struct Case {
        const char *what;
        std::vector<Existing> existing;
        // True when the host must get a copy request, false when the listing alone settles it.
        bool read;
        QString target;
        LogOutcome outcome;
        QString detail;
        bool copyOnly = true;
        bool verifyAll = false;
    };
    // Once the quick check fails, the bytes decide: a date one second off still ends as already
    // present after reading, while "abcde" forces a_1.JPG. Names are tried in the order a, a_1,
    // a_2 and the search ends at the first free one, so a match at a_1 behind a missing a.JPG is
    // not seen. 999 milliseconds more fall within the same second.
    const Case cases[] = {
        {"same name, size and date", {{u"a.JPG"_s, "abcd", kTaken}}, false, u"a.JPG"_s, LogOutcome::alreadyPresent, quick},
        {"the same second", {{u"a.JPG"_s, "abcd", kTaken.addMSecs(999)}}, false, u"a.JPG"_s, LogOutcome::alreadyPresent, quick},
        {"a different size", {{u"a.JPG"_s, "abcde", kTaken}}, true, u"a_1.JPG"_s, LogOutcome::renamed, kept},
        {"a different date", {{u"a.JPG"_s, "abcd", kTaken.addSecs(1)}}, true, u"a.JPG"_s, LogOutcome::alreadyPresent, kept},
        {"a link at the name", {{u"a.JPG"_s, "abcd", kTaken, Kind::link}}, true, u"a_1.JPG"_s, LogOutcome::renamed, kept},
        {"a folder at the name", {{u"a.JPG"_s, "", kTaken, Kind::folder}}, true, u"a_1.JPG"_s, LogOutcome::renamed, kept},
        {"a match at _2 of the chain",
         {{u"a.JPG"_s, "other", kTaken}, {u"a_1.JPG"_s, "abcd", kTaken.addDays(1)}, {u"a_2.JPG"_s, "abcd", kTaken}},
         false, u"a_2.JPG"_s, LogOutcome::alreadyPresent, quick},
        {"a match after a gap in the chain", {{u"a_1.JPG"_s, "abcd", kTaken}}, true, u"a.JPG"_s, LogOutcome::copiedOnly, kept},
        {"move mode", {{u"a.JPG"_s, "abcd", kTaken}}, true, u"a.JPG"_s, LogOutcome::alreadyPresent, u"deleted from device"_s, false},
        {"verify all", {{u"a.JPG"_s, "abcd", kTaken}}, true, u"a.JPG"_s, LogOutcome::alreadyPresent, kept, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Also takes away the log and checksum list, which would have the same names again as the
        // clock does not move.
        clearDestination();
        for (const Existing &existing : c.existing) {
            const QString relative = u"2023/"_s + existing.path;
            if (existing.kind == Kind::folder) {
                ASSERT_TRUE(QDir().mkpath(QDir(destination()).filePath(relative)));
            } else if (existing.kind == Kind::link) {
                // The link's target would pass; the link itself is not a file of ours.
                writeFileModified(u"elsewhere.JPG"_s, existing.content, existing.modified);
                // writeFileModified() made only the destination itself for elsewhere.JPG, so the
                // link's folder has to be created here.
                ASSERT_TRUE(QDir().mkpath(QDir(destination()).filePath(u"2023"_s)));
                ASSERT_TRUE(QFile::link(QDir(destination()).filePath(u"elsewhere.JPG"_s), QDir(destination()).filePath(relative)));
            } else {
                writeFileModified(relative, existing.content, existing.modified);
            }
        }
        // Four bytes, dated kTaken by default: the size and date the existing files are measured
        // against. Deletion is allowed so that the move case can end with it.
        const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, {.bytes = "abcd", .canDelete = true}}}};
        serve(units);
        const int copiesBefore = m_host.callCount(method::kCopyObject);
        AppSettings runSettings = settings(c.copyOnly).copyWith({.verifyAll = c.verifyAll});

        const TransferState end = run(units, runSettings);

        EXPECT_EQ(end.phase(), TransferPhase::done);
        EXPECT_EQ(m_host.callCount(method::kCopyObject) - copiesBefore, c.read ? 1 : 0);
        ASSERT_EQ(end.log().size(), 1u);
        EXPECT_EQ(end.log()[0].target().value_or(QString()).toStdString(), QDir(destination()).filePath(u"2023/"_s + c.target).toStdString());
        EXPECT_EQ(end.log()[0].outcome(), c.outcome);
        EXPECT_EQ(end.log()[0].detail(), c.detail);
        EXPECT_EQ(end.skipped(), c.outcome == LogOutcome::alreadyPresent ? 1 : 0);
        EXPECT_EQ(end.bytesDone(), 4) << "a file skipped unread counts as done";
        EXPECT_FALSE(QFileInfo::exists(QDir(destination()).filePath(u".tarvane_staging"_s)));
    }
}

// A placed copy carries the device's date as its modification time, so the next copy-only run finds every dated
// file without reading it. A file without a date keeps the time of its copy and is read and compared again.
TEST_F(TransferServiceTest, placedFilesCarryTheDeviceDateAndASecondRunReadsNoneOfThem)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.HEIC"_s, bytes("heic")}, {"o2", u"a.MOV"_s, bytes("movie")}},
                                               {{"o3", u"b.JPG"_s, bytes("jpeg"), std::nullopt, false}}};
    serve(units);
    ASSERT_EQ(run(units, settings(true)).copied(), 3);
    for (const QString &placed : {u"2023/a.HEIC"_s, u"2023/a.MOV"_s})
        EXPECT_EQ(QFileInfo(QDir(destination()).filePath(placed)).lastModified(), kTaken) << placed.toStdString();
    EXPECT_NE(QFileInfo(QDir(destination()).filePath(u"2024/b.JPG"_s)).lastModified(), kTaken);
    // Kept because the list is deleted next; the digest of b.JPG in it is compared with the second
    // run's further down.
    const std::map<std::string, std::string> listed = manifest();

    // The clock stands still: the second run's log and list would go on where the first ones ended.
    QFile::remove(QDir(destination()).filePath(kLogName));
    QFile::remove(QDir(destination()).filePath(kManifestName));
    const std::vector<std::string> before = deviceRequests();
    // The first run's updates end at the full byte count and would break the check for growing
    // values.
    m_states.clear();
    const TransferState again = run(units, settings(true));

    std::vector<std::string> requests = deviceRequests();
    requests.erase(requests.begin(), requests.begin() + std::ssize(before));
    // b.JPG has no date to compare, so it alone is read.
    EXPECT_EQ(requests, (std::vector<std::string>{"copyObject o3"}));
    // The three files count as skipped and kept, whichever of the two ways they were recognised.
    EXPECT_EQ(countersOf(again), (Counters{0, 3, 0, 0, 0, 3}));
    EXPECT_EQ(logBytes().toStdString(),
              expectedLog({R"csv("{t}","a.HEIC","{d}/2023/a.HEIC","","alreadyPresent","already at the destination (same name, size and date)")csv",
                           R"csv("{t}","a.MOV","{d}/2023/a.MOV","","alreadyPresent","already at the destination (same name, size and date)")csv",
                           R"csv("{t}","b.JPG","{d}/2024/b.JPG","","alreadyPresent","kept on device (copy-only mode)")csv"})
                  .toStdString());
    // Files not read are not hashed again: the list of the run that placed them has them.
    EXPECT_EQ(manifest(), (std::map<std::string, std::string>{{"2024/b.JPG", listed.at("2024/b.JPG")}}));
    // The transfer screen counts them as skipped and their bytes as done from the file on.
    std::int64_t previous = 0;
    for (const TransferState &state : m_states) {
        EXPECT_GE(state.bytesDone(), previous);
        previous = state.bytesDone();
    }
    EXPECT_EQ(again.bytesDone(), again.totalBytes());
    EXPECT_EQ(again.filesNotTransferred(), 0);
}

// The run looks at the free space of the destination before it writes anything: the files not already there
// (by the quick check) and 1 % more must fit, or the run does not start.
TEST_F(TransferServiceTest, aRunWhoseNewFilesDoNotFitDoesNotStart)
{
    // Puts a file system of 2 MiB at the destination for the length of the test, so that the free
    // space the run sees is really small.
    const tarvane::test::SmallFileSystem small(destination(), u"2m"_s);
    if (!small.mounted())
        GTEST_SKIP() << small.failure().toStdString();
    // Makes sure the mount is what the destination shows; on an ordinary disk with more room the
    // second case would start and the test would prove nothing.
    ASSERT_EQ(QStorageInfo(destination()).bytesTotal(), 2 * 1024 * 1024);

    struct Case {
        const char *what;
        std::vector<File> files;
        bool existingFirst; // the first file is on the disk already, as an earlier run left it
        bool starts;
    };
    const std::string megabyte(1000000, 'm');
    // The second case needs 2,080,000 + 20,800 = 2,100,800 bytes, more than 2,097,152, though the
    // host holds only five bytes: the listed size decides. In the third the existing 1,500,000
    // bytes leave at most 597,152 free, enough for 500,000 and 1 % more, but not for both files.
    const Case cases[] = {
        {"a new file that fits", {{"o1", u"a.MOV"_s, bytes(megabyte)}}, false, true},
        // 2,080,000 bytes are less than the 2,097,152 free, but not with 1 % to spare.
        {"a new file without 1 % to spare", {{"o1", u"a.MOV"_s, bytes("small"), 2080000}}, false, false},
        // Together they would not fit; the one already there needs no room.
        {"files already there need no room",
         {{"o1", u"a.MOV"_s, bytes(std::string(1500000, 'a'))}, {"o2", u"b.MOV"_s, bytes(std::string(500000, 'b'))}}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearDestination();
        // Same name, content and date as the device's file, so the quick check finds it and its
        // size is not counted.
        if (c.existingFirst)
            writeFileModified(u"2023/"_s + c.files.front().name, c.files.front().stored.bytes, kTaken);
        std::vector<std::vector<File>> units;
        std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
        for (const File &file : c.files) {
            units.push_back({file});
            objects.emplace(file.objectId, file.stored);
        }
        m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), std::move(objects), 256 * 1024);
        const int copiesBefore = m_host.callCount(method::kCopyObject);

        const TransferState end = run(units, settings(true));

        if (c.starts) {
            EXPECT_EQ(end.phase(), TransferPhase::done) << end.message().value_or(QString()).toStdString();
            EXPECT_EQ(end.failed(), 0);
            continue;
        }
        EXPECT_EQ(end.phase(), TransferPhase::error);
        // Read after the run; it equals the figure the run saw only because nothing was written.
        const qint64 free = QStorageInfo(destination()).bytesAvailable();
        // The message names the plain sum of 2,080,000 bytes, not the one with the 1 % added.
        // formatBytes() is used here so that the expected text follows the app's own way of
        // writing sizes.
        EXPECT_EQ(end.message(), u"Not enough space in %1: %2 needed, %3 free."_s.arg(destination(), tarvane::app::formatBytes(2080000),
                                                                                        tarvane::app::formatBytes(free)));
        EXPECT_FALSE(end.logPath()) << "nothing is written, not even the log";
        drainBridge();
        EXPECT_EQ(m_host.callCount(method::kCopyObject), copiesBefore);
        EXPECT_EQ(QDir(destination()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    }
}

} // namespace

// Bytes done only grow, never pass the total, include the file read ahead only once it is the current one,
// and reach the total when the run is done; the run knows its files and bytes from its start.
TEST_F(TransferServiceTest, bytesDoneGrowWithEachFileAndReachTheTotalAtTheEnd)
{
    // 12 + 8 bytes in the first unit and 16 in the second make the total of 36.
    const std::vector<std::vector<File>> units{{{"o1", u"a.HEIC"_s, bytes("aaaaaaaaaaaa")}, {"o2", u"a.MOV"_s, bytes("bbbbbbbb")}},
                                               {{"o3", u"b.JPG"_s, bytes("cccccccccccccccc")}}};
    serve(units);
    const TransferState end = run(units, settings(true));

    ASSERT_FALSE(m_states.empty());
    EXPECT_EQ(m_states.front().totalFiles(), 3);
    EXPECT_EQ(m_states.front().totalBytes(), 36);
    std::int64_t previous = 0;
    for (const TransferState &state : m_states) {
        // Equal values are allowed, since updates also come for other things, such as a new row.
        EXPECT_GE(state.bytesDone(), previous);
        EXPECT_LE(state.bytesDone(), state.totalBytes());
        previous = state.bytesDone();
    }
    EXPECT_EQ(end.phase(), TransferPhase::done);
    EXPECT_EQ(end.bytesDone(), 36);
    EXPECT_EQ(end.filesNotTransferred(), 0);
}

// What the device listing could not read is logged first, one failed row per folder, and said at the end,
// whether the run is done or cancelled; a listing that read everything adds nothing.
TEST_F(TransferServiceTest, partsOfTheDeviceThatCouldNotBeReadAreLoggedAndSaid)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = true}}}};
    // The count and the number of paths differ here: the message quotes 3 items, while the rows
    // and the failed counter go by the 2 paths.
    const UnreadableParts unreadable{.count = 3, .paths = {u"/Internal Storage/DCIM/100APPLE"_s, u"/Internal Storage/DCIM/101APPLE"_s}};
    struct Case {
        const char *name;
        UnreadableParts unreadable;
        bool cancelFirst;
        TransferPhase phase;
        std::optional<QString> message;
        std::int64_t failed;
    };
    const Case cases[] = {
        {"done", unreadable, false, TransferPhase::done, u"3 items on the device could not be read and were not transferred."_s, 2},
        {"cancelled", unreadable, true, TransferPhase::cancelled, u"3 items on the device could not be read and were not transferred."_s, 2},
        {"all read", {}, false, TransferPhase::done, std::nullopt, 0},
    };
    // The destination is not cleared between cases. a.JPG is there from the first one on, so the
    // last case skips it, which still gives one row.
    for (const Case &c : cases) {
        serve(units);
        // A cancel after prepare() ends the run before the first copy, so the rows left are those
        // for the unreadable folders.
        if (c.cancelFirst) {
            m_service.prepare();
            m_service.cancel();
        }
        // run() has no parameter for the unreadable parts, so the service is called directly.
        const TransferState end = await(m_service.run(m_device, [this](const TransferState &state) { onUpdate(state); },
                                                      settings(true), unitsOf(units), c.unreadable));
        EXPECT_EQ(end.phase(), c.phase) << c.name;
        EXPECT_EQ(end.message(), c.message) << c.name;
        EXPECT_EQ(end.failed(), c.failed) << c.name;
        ASSERT_GE(end.log().size(), static_cast<std::size_t>(c.failed)) << c.name;
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.unreadable.paths.size()); ++i) {
            EXPECT_EQ(end.log()[i].outcome(), tarvane::app::LogOutcome::failed) << c.name;
            EXPECT_EQ(end.log()[i].source(), c.unreadable.paths[static_cast<qsizetype>(i)]) << c.name;
            EXPECT_EQ(end.log()[i].target(), std::nullopt) << c.name;
        }
        // 2 + 1 rows when done, 2 when cancelled since a.JPG gets none, 0 + 1 when everything
        // could be read.
        EXPECT_EQ(end.log().size(), static_cast<std::size_t>(c.failed + (c.cancelFirst ? 0 : 1))) << c.name;
    }
}
