#include "app/models/amount_text.h"
#include "app/models/transfer_ending.h"
#include "app/services/destination/destination.h"
#include "app/services/drive_check.h"
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "engine/binary_messenger.h"
#include "protocol/bridge_protocol.h"

#include "support/async_test.h"
#include "support/folder_fixtures.h"
#include "support/small_file_system.h"
#include "tests/app/support/fake_wpd_host.h"
#include "tests/app/support/transfer_service_fixture.h"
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
#include <QThreadPool>

#include <gtest/gtest.h>

#include <array>
#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono;
using tarvane::app::AppSettings;
using tarvane::app::DeviceInfo;
using tarvane::app::FolderLayout;
using tarvane::app::LocalTimestamp;
using tarvane::app::LogOutcome;
using tarvane::app::MediaItem;
using tarvane::app::MediaUnit;
using tarvane::app::TransferPhase;
using tarvane::app::TransferPlan;
using tarvane::app::UnreadableParts;
using tarvane::app::TransferService;
using tarvane::app::TransferState;
using tarvane::app::WpdChannel;
using tarvane::test::FakeWpdHost;
using tarvane::test::await;
namespace method = tarvane::protocol::method;

namespace {

using namespace tarvane::test;

struct Scenario {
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
    // The rows on screen, when fewer: a deletion that did not happen has a second row in the log saying so, and
    // the screen shows only what happened.
    std::optional<std::size_t> screenRows = std::nullopt;
    std::vector<std::string> requests = {};        // copy, permission and delete requests, in order
    std::vector<std::string> leftOnDevice = {};
    bool phoneConverted = false; // the summary's Keep Originals advice
    // Room the run's check before it starts asks for: a size the device reports is counted, real bytes or not.
    qint64 needsFreeBytes = 0;
};

void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}


class TransferScenarioTest : public TransferServiceTest, public ::testing::WithParamInterface<Scenario>
{
};

TEST_P(TransferScenarioTest, leavesTheExpectedFilesLogAndOriginals)
{
    const Scenario &s = GetParam();
    // What this machine's disk has free is not the scenario's to decide.
    if (s.needsFreeBytes > 0 && QStorageInfo(m_root.path()).bytesAvailable() < s.needsFreeBytes)
        GTEST_SKIP() << "needs " << s.needsFreeBytes << " bytes free in " << m_root.path().toStdString();
    for (const auto &[path, content] : s.existing)
        writeFile(QString::fromStdString(path), content);
    serve(s.units);
    m_cancelAt = s.cancelAt;

    const TransferState end = run(s.units, settings(s.copyOnly, s.convertHeic));

    EXPECT_EQ(end.phase(), s.phase);
    EXPECT_EQ(end.message().value_or(u"(none)"_s).toStdString(), s.message.value_or(u"(none)"_s).toStdString());
    EXPECT_EQ(countersOf(end), s.counters);
    EXPECT_EQ(end.deleteRefused(), s.deleteRefused);
    EXPECT_EQ(end.phoneConverted(), s.phoneConverted);
    EXPECT_EQ(end.log().size(), s.screenRows.value_or(s.rows.size()));
    if (s.phase == TransferPhase::done || s.phase == TransferPhase::cancelled) {
        EXPECT_EQ(end.fileProgress(), 1.0);
    }
    EXPECT_EQ(m_states.back(), end);

    EXPECT_EQ(filesOnDisk(), s.files);
    EXPECT_FALSE(QFileInfo::exists(QDir(destination()).filePath(u".tarvane_staging"_s)));
    // Nothing was written beside the destination.
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"Photos"_s});
    EXPECT_EQ(logBytes().toStdString(), expectedLog(s.rows).toStdString());
    EXPECT_EQ(manifest(), expectedManifest(end));
    EXPECT_EQ(end.manifestPath().has_value(), !manifest().empty()) << "a list is shown once it has a line, and only then";
    EXPECT_TRUE(progressSubscriptionEnded());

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
        .rows = {R"csv("{t}","IMG_0001.HEIC","{d}/2023/IMG_0001.HEIC","","copiedOnly","kept on device (copy-only mode); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","IMG_0001.MOV","{d}/2023/IMG_0001.MOV","","copiedOnly","kept on device (copy-only mode); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","IMG_0001.HEIC","","","notConverted","JPG copy not made: conversion failed (it is not a readable HEIC file: Invalid input: No 'ftyp' box)")csv"},
        .requests = {"copyObject o1", "copyObject o2"},
        .leftOnDevice = {"o1", "o2"}},
    Scenario{
        .name = "moveModeDeletesStillThenVideoOnlyAfterBothArePlaced",
        .units = {{{"o1", u"IMG_0001.HEIC"_s, {.bytes = "heic-one", .canDelete = true}}, {"o2", u"IMG_0001.MOV"_s, bytes("movie-one")}},
                  {{"o3", u"IMG_0002.JPG"_s, bytes("jpeg"), std::nullopt, false}}},
        .copyOnly = false,
        .counters = {3, 0, 0, 0, 3, 0},
        .files = {{"2023/IMG_0001.HEIC", "heic-one"}, {"2023/IMG_0001.MOV", "movie-one"}, {"2024/IMG_0002.JPG", "jpeg"}},
        .rows = {R"csv("{t}","IMG_0001.HEIC","{d}/2023/IMG_0001.HEIC","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","IMG_0001.MOV","{d}/2023/IMG_0001.MOV","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","IMG_0002.JPG","{d}/2024/IMG_0002.JPG","","moved","deleted from device; the phone gave no date for it, so it was filed by today's date (2024-05-01)")csv"},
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
        .rows = {R"csv("{t}","a.HEIC","{d}/2023/a.HEIC","","copiedOnly","kept on device (group incomplete); filed by the phone's date: the file has no capture date")csv"},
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
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","copiedOnly","kept on device (group incomplete); filed by the phone's date: the file has no capture date")csv"},
        .requests = {"copyObject o1", "copyObject o2"},
        .leftOnDevice = {"o1", "o2", "o3"}},
    Scenario{
        .name = "firstFileFailingWhileTheDeviceStaysSkipsItsUnitOnly",
        .units = {{{"o1", u"a.HEIC"_s, {.bytes = "aaaa", .copyError = "read failed"}}, {"o2", u"a.MOV"_s, bytes("bbbb")}},
                  {{"o3", u"b.JPG"_s, {.bytes = "cccc", .canDelete = true}}}},
        .copyOnly = false,
        .counters = {1, 0, 0, 2, 1, 0},
        .files = {{"2023/b.JPG", "cccc"}},
        .rows = {R"csv("{t}","a.HEIC","","","failed","copy failed: read failed")csv",
                 R"csv("{t}","a.MOV","","","failed","not copied (another file of its group failed)")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv"},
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
                 R"csv("{t}","a.HEIC","{d}/2023/a.HEIC","","copiedOnly","kept on device (group incomplete); filed by the phone's date: the file has no capture date")csv"},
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
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","copiedOnly","kept on device (deletion not permitted); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","copiedOnly","kept on device (deletion not permitted); filed by the phone's date: the file has no capture date")csv"},
        .requests = {"copyObject o1", "canDelete o1", "copyObject o2"},
        .leftOnDevice = {"o1", "o2"}},
    Scenario{
        .name = "unknownPermissionStillAsksForTheDeletion",
        .units = {{{"o1", u"a.JPG"_s, bytes("aaaa")}}},
        .copyOnly = false,
        .counters = {1, 0, 0, 0, 1, 0},
        .files = {{"2023/a.JPG", "aaaa"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv"},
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
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","copiedOnly","kept on device (deletion not permitted); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","c.JPG","{d}/2023/c.JPG","","copiedOnly","kept on device (deletion not permitted); filed by the phone's date: the file has no capture date")csv"},
        .screenRows = 3,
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
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","a.JPG","{d}/2023/a.JPG","","copiedOnly","kept on device (delete failed: ); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","b.JPG","{d}/2023/b.JPG","","copiedOnly","kept on device (delete failed: wpd_error); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","c.JPG","{d}/2023/c.JPG","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv"},
        .screenRows = 3,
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
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a.JPG","","alreadyPresent","deleted from device; filed by the phone's date: the file has no capture date")csv"},
        .requests = {"copyObject o1", "canDelete o1", "deleteObject o1"}},
    Scenario{
        .name = "differentContentOfTheSameLengthGetsTheNextFreeName",
        .units = {{{"o1", u"a.JPG"_s, bytes("new!")}}},
        .existing = {{"2023/a.JPG", "old!"}, {"2023/a_1.JPG", "older"}},
        .counters = {1, 0, 1, 0, 0, 1},
        .files = {{"2023/a.JPG", "old!"}, {"2023/a_1.JPG", "older"}, {"2023/a_2.JPG", "new!"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a_2.JPG","a.JPG","renamed","kept on device (copy-only mode); filed by the phone's date: the file has no capture date")csv"},
        .requests = {"copyObject o1"},
        .leftOnDevice = {"o1"}},
    Scenario{
        // An earlier run placed this photo under a free name beside a different file: it is found there, not copied again.
        .name = "aCopyAlreadyUnderAFreeNameIsNotPlacedAgain",
        .units = {{{"o1", u"a.JPG"_s, bytes("mine")}}},
        .existing = {{"2023/a.JPG", "mien"}, {"2023/a_1.JPG", "elsewhere"}, {"2023/a_2.JPG", "mine"}},
        .counters = {0, 1, 0, 0, 0, 1},
        .files = {{"2023/a.JPG", "mien"}, {"2023/a_1.JPG", "elsewhere"}, {"2023/a_2.JPG", "mine"}},
        .rows = {R"csv("{t}","a.JPG","{d}/2023/a_2.JPG","","alreadyPresent","kept on device (copy-only mode); filed by the phone's date: the file has no capture date")csv"},
        .requests = {"copyObject o1"},
        .leftOnDevice = {"o1"}},
    Scenario{
        // Only bytes of another kind than the name says (JPEG under a .HEIC name) are a phone converting as it sends,
        // which its Keep Originals setting stops; a listed size that is merely wrong is no conversion.
        .name = "byteCountsThatDisagreeFailTheFile",
        .units = {{{"o1", u"a.JPG"_s, bytes("abcd"), 10}},
                  {{"o2", u"b.JPG"_s, {.bytes = "abcd", .reportedBytesWritten = 3}}},
                  {{"o3", u"c.JPG"_s, {.bytes = "abcd", .omitBytesWritten = true}}},
                  {{"o4", u"d.JPG"_s, bytes("")}},
                  {{"o5", u"e.JPG"_s, bytes("\xFF\xD8\xFF\xE0 a real JPEG"), 100}},
                  {{"o6", u"f.HEIC"_s, bytes("\xFF\xD8\xFF\xE0 JPEG for a HEIC"), 100}}},
        .counters = {1, 0, 0, 5, 0, 1},
        .files = {{"2023/d.JPG", ""}},
        .rows = {R"csv("{t}","a.JPG","","","failed","size mismatch: expected 10 bytes, got 4")csv",
                 R"csv("{t}","b.JPG","","","failed","size mismatch: expected 4 bytes, got 4")csv",
                 R"csv("{t}","c.JPG","","","failed","size mismatch: expected 4 bytes, got 4")csv",
                 R"csv("{t}","d.JPG","{d}/2023/d.JPG","","copiedOnly","kept on device (copy-only mode); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","e.JPG","","","failed","size mismatch: expected 100 bytes, got 16")csv",
                 R"csv("{t}","f.HEIC","","","failed","size mismatch: expected 100 bytes, got 20. On the iPhone, set Settings > Photos > Transfer to Mac or PC to Keep Originals.")csv"},
        .requests = {"copyObject o1", "copyObject o2", "copyObject o3", "copyObject o4", "copyObject o5", "copyObject o6"},
        .leftOnDevice = {"o1", "o2", "o3", "o4", "o5", "o6"},
        .phoneConverted = true},
    Scenario{
        .name = "sizesTheDeviceCannotVouchForArePlacedButKeepTheirWholeUnit",
        .units = {{{"o1", u"a.HEIC"_s, {.bytes = "heic", .canDelete = true}}, {"o2", u"a.MOV"_s, bytes("a movie past 4 GiB"), 4294967295}},
                  {{"o3", u"b.MOV"_s, bytes("cut short"), 0}},
                  {{"o4", u"c.JPG"_s, bytes("cccc")}}},
        .copyOnly = false,
        .counters = {4, 0, 0, 0, 1, 3},
        .files = {{"2023/a.HEIC", "heic"}, {"2023/a.MOV", "a movie past 4 GiB"}, {"2023/b.MOV", "cut short"}, {"2023/c.JPG", "cccc"}},
        .rows = {R"csv("{t}","a.HEIC","{d}/2023/a.HEIC","","copiedOnly","kept on device (a file of its group has no size reported by the device); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","a.MOV","{d}/2023/a.MOV","","copiedOnly","kept on device (the device gave 4,294,967,295 bytes, its stand-in for a size it cannot report); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","b.MOV","{d}/2023/b.MOV","","copiedOnly","kept on device (the device gave no size or 0 bytes for it); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","c.JPG","{d}/2023/c.JPG","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv"},
        .requests = {"copyObject o1", "copyObject o2", "copyObject o3", "copyObject o4", "canDelete o4", "deleteObject o4"},
        .leftOnDevice = {"o1", "o2", "o3"},
        .needsFreeBytes = 4'400'000'000},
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
                 R"csv("{t}","e.JPG","{d}/2023/e.JPG","","moved","deleted from device; filed by the phone's date: the file has no capture date")csv"},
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
        .counters = {3, 0, 3, 1, 0, 3},
        .files = {{"2023/x.jpg", "one"}, {"2023/x_1.jpg", "two"}, {"2023/y.jpg", "three"}},
        // Each row says the name a file was placed under is not its own.
        .rows = {R"csv("{t}","..\..\x.jpg","{d}/2023/x.jpg","..\..\x.jpg","renamed","kept on device (copy-only mode); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","C:\x.jpg","{d}/2023/x_1.jpg","C:\x.jpg","renamed","kept on device (copy-only mode); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","../../y.jpg","{d}/2023/y.jpg","../../y.jpg","renamed","kept on device (copy-only mode); filed by the phone's date: the file has no capture date")csv",
                 R"csv("{t}","DCIM/..","","","failed","invalid file name: ""DCIM/..""")csv"},
        .requests = {"copyObject o1", "copyObject o2", "copyObject o3"},
        .leftOnDevice = {"o1", "o2", "o3", "o4"}},
    Scenario{
        .name = "emptyListingWritesOnlyTheHeader",
        .units = {}}),
    [](const ::testing::TestParamInfo<Scenario> &info) { return info.param.name; });
// clang-format on

// With conversion on, each placed HEIC gets a JPG beside it, listed in the checksum list and in a row of its own.
// Originals follow their HEIC's own verification and never wait for a JPG: a HEIC that cannot be converted still
// leaves the device in move mode, its JPG row says why there is none, and the summary counts it.
TEST_F(TransferServiceTest, moveWithConversionAddsVerifiedJpgsAndDeletesOriginalsOnTheirHeicAlone)
{
    const QImage picture = tarvane::sample::drawPhoto(4, u"Pier"_s, 30000);
    const QByteArray heic = tarvane::sample::encodeHeic({.pixels = picture, .displayP3 = true});
    const std::vector<std::vector<File>> units = {
        {{"o1", u"IMG_0001.HEIC"_s, {.bytes = heic.toStdString(), .canDelete = true}},
         {"o2", u"IMG_0001.MOV"_s, {.bytes = "movie-one", .canDelete = true}}},
        {{"o3", u"IMG_0002.HEIC"_s, {.bytes = heic.left(heic.size() / 2).toStdString(), .canDelete = true}}},
        {{"o4", u"IMG_0003.JPG"_s, {.bytes = "jpeg", .canDelete = true}}},
    };
    std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
    for (const auto &files : units)
        for (const File &file : files)
            objects.emplace(file.objectId, file.stored);
    m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), std::move(objects), 64 * 1024);

    const TransferState end = run(units, settings(false, true));

    EXPECT_EQ(end.phase(), TransferPhase::done);
    EXPECT_EQ(countersOf(end), (Counters{4, 0, 0, 0, 4, 0}));
    EXPECT_EQ(end.notConverted(), 1);
    for (const char *id : {"o1", "o2", "o3", "o4"})
        EXPECT_FALSE(m_host.hasObject(id)) << id;

    const QString jpgPath = QDir(destination()).filePath(u"2023/IMG_0001.JPG"_s);
    EXPECT_EQ(QImage(jpgPath).size(), picture.size());
    EXPECT_FALSE(QFileInfo::exists(QDir(destination()).filePath(u"2023/IMG_0002.JPG"_s)));
    ASSERT_EQ(end.log().size(), 6u);
    // The device files' rows keep the order of their decisions; a JPG's row comes when it is made. Each names its
    // file and its group (for the screens, not the log).
    std::vector<std::string> deviceRows;
    std::map<std::string, std::string> jpgRows;
    for (const auto &row : end.log()) {
        const std::string about = " [" + row.objectId().toStdString() + " of " + row.groupKey().toStdString() + "]";
        if (row.outcome() == LogOutcome::converted || row.outcome() == LogOutcome::notConverted)
            jpgRows[row.source().toStdString() + about] = row.outcome().toString().toStdString() + " " + row.detail().toStdString();
        else
            deviceRows.push_back(row.source().toStdString() + " " + row.detail().toStdString() + about);
    }
    EXPECT_EQ(deviceRows, (std::vector<std::string>{"IMG_0001.HEIC deleted from device; filed by the phone's date: the file has no capture date [o1 of o1]",
                                                    "IMG_0001.MOV deleted from device; filed by the phone's date: the file has no capture date [o2 of o1]",
                                                    "IMG_0002.HEIC deleted from device; filed by the phone's date: the file has no capture date [o3 of o3]",
                                                    "IMG_0003.JPG deleted from device; filed by the phone's date: the file has no capture date [o4 of o4]"}));
    EXPECT_EQ(jpgRows["IMG_0001.HEIC [o1 of o1]"], "LogOutcome.converted JPG copy made");
    EXPECT_TRUE(jpgRows["IMG_0002.HEIC [o3 of o3]"].starts_with("LogOutcome.notConverted JPG copy not made: conversion failed (it is not a readable HEIC file"))
        << jpgRows["IMG_0002.HEIC [o3 of o3]"];

    std::map<std::string, std::string> expected = expectedManifest(end);
    QFile jpg(jpgPath);
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    expected["2023/IMG_0001.JPG"] = QCryptographicHash::hash(jpg.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
    EXPECT_EQ(manifest(), expected);

    QProcess check;
    check.setWorkingDirectory(destination());
    check.start(u"sha256sum"_s, {u"-c"_s, kManifestName});
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString() << check.readAllStandardError().toStdString();
}

TEST_F(TransferServiceTest, withoutADestinationNothingHappens)
{
    serve({{{"o1", u"a.JPG"_s, bytes("aaaa")}}});
    TransferPlan plan{.device = m_device, .units = unitsOf({{{"o1", u"a.JPG"_s, bytes("aaaa")}}})};
    const TransferState end = await(m_service.run(std::move(plan), [this](const TransferState &state) { onUpdate(state); },
                                                  AppSettings({.destination = u""_s, .copyOnly = true})));
    EXPECT_EQ(end.phase(), TransferPhase::error);
    EXPECT_EQ(end.message(), u"No destination folder selected."_s);
    EXPECT_EQ(end.total(), 1);
    ASSERT_EQ(m_states.size(), 1u);
    EXPECT_EQ(m_states.front(), end);
    drainBridge();
    EXPECT_EQ(m_host.calls().size(), 1u) << "only the drain's own request";
    EXPECT_EQ(m_host.listenCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(TransferServiceTest, aDestinationThatCannotBeMadeEndsTheRunInErrorBeforeAnyCopy)
{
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
}

// A folder below a drive's mount point is never made while the drive is not there: it would be made on the
// system disk, where nobody looks for the photos.
TEST_F(TransferServiceTest, aDestinationWhoseDriveIsNotConnectedIsNeverMade)
{
    // An empty mount point stays when the drive goes.
    const tarvane::test::UnpluggedDrive unplugged = tarvane::test::unpluggedDrive(m_root.path());
    ASSERT_FALSE(unplugged.fstab.isEmpty());
    const QString drive = unplugged.mountPoint;
    m_service.drives().setSources({.mountInfo = u"/proc/self/mountinfo"_s, .fstab = unplugged.fstab});
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, bytes("aaaa")}}};
    serve(units);
    AppSettings onDrive = settings(true).copyWith({.destination = drive + u"/Photos"_s});

    TransferPlan plan{.device = m_device, .units = unitsOf(units)};
    const TransferState end = await(m_service.run(std::move(plan), [this](const TransferState &state) { onUpdate(state); }, onDrive));

    EXPECT_EQ(end.phase(), TransferPhase::error);
    EXPECT_EQ(end.message(), u"The drive for %1/Photos is not connected."_s.arg(drive));
    EXPECT_FALSE(QFileInfo::exists(drive + u"/Photos"_s));
    drainBridge();
    EXPECT_EQ(m_host.callCount(method::kCopyObject), 0);
}

// A problem with one unit's folder fails that unit alone; the run goes on and says what happened.
// A problem with one unit's folder (a file in its place, or a link to somewhere else, which is never written
// through) fails that unit alone, each of its files with a row; the run goes on and nothing is written elsewhere.
TEST_F(TransferServiceTest, aDatedFolderBlockedByAFileOrALinkFailsOnlyItsUnit)
{
    struct Case {
        const char *name;
        std::function<void()> block;
        QString reason;
    };
    const Case cases[] = {
        {"a file", [this] { writeFile(u"2023"_s, "not a folder"); }, u"could not place the file: "_s},
        {"a link",
         [this] {
             QDir().mkpath(m_root.filePath(u"elsewhere"_s));
             QDir().mkpath(destination());
             QFile::link(m_root.filePath(u"elsewhere"_s), destination() + u"/2023"_s);
         },
         u"could not place the file: a link stands where a folder should be, and files are never written through links: "_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(destination()).removeRecursively();
        QFile::remove(destination());
        c.block();
        const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = true}}, {"o2", u"a.MOV"_s, bytes("bbbb")}},
                                                   {{"o3", u"b.JPG"_s, {.bytes = "cccc", .canDelete = true}, std::nullopt, false}}};
        serve(units);
        const int before = m_host.callCount(method::kCopyObject);

        const TransferState end = run(units, settings(false));

        EXPECT_EQ(end.phase(), TransferPhase::done);
        EXPECT_EQ(countersOf(end), (Counters{1, 0, 0, 2, 1, 0}));
        ASSERT_EQ(end.log().size(), 3u);
        EXPECT_EQ(end.log()[0].outcome(), tarvane::app::LogOutcome::failed);
        EXPECT_TRUE(end.log()[0].detail().startsWith(c.reason)) << end.log()[0].detail().toStdString();
        EXPECT_TRUE(end.log()[0].detail().contains(destination() + u"/2023"_s)) << end.log()[0].detail().toStdString();
        EXPECT_EQ(end.log()[1].source(), u"a.MOV"_s);
        EXPECT_EQ(end.log()[1].detail(), u"not copied (another file of its group failed)"_s);
        // o2 was read while o1 was being placed; that copy is dropped with its unit.
        EXPECT_EQ(m_host.callCount(method::kCopyObject) - before, 3);
        EXPECT_TRUE(m_host.hasObject("o1"));
        EXPECT_TRUE(m_host.hasObject("o2"));
        EXPECT_FALSE(m_host.hasObject("o3"));
        EXPECT_EQ(readFile(destination() + u"/2024/b.JPG"_s), "cccc");
        EXPECT_TRUE(QDir(m_root.filePath(u"elsewhere"_s)).isEmpty());
        EXPECT_TRUE(progressSubscriptionEnded());
    }
}

// A second run on a folder in use, from this process or any other, touches nothing.
TEST_F(TransferServiceTest, aSecondRunOnTheSameDestinationDoesNotStart)
{
    std::unique_ptr<tarvane::app::Destination> otherRun =
        await(tarvane::app::Destination::open(destination(), u"0000beef"_s, QThreadPool::globalInstance()));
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
    EXPECT_EQ(QDir(destination()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u".tarvane_staging"_s});
    await(otherRun->close());
}

TEST_F(TransferServiceTest, cancelWhilePreparingStopsTheRunBeforeItCopies)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, bytes("aaaa")}}};
    serve(units);
    m_service.prepare();
    m_service.cancel();

    const TransferState end = run(units, settings(false));

    EXPECT_EQ(end.phase(), TransferPhase::cancelled);
    EXPECT_EQ(m_host.callCount(method::kCopyObject), 0);
    EXPECT_EQ(filesOnDisk(), (std::map<std::string, std::string>{}));
    EXPECT_EQ(logBytes(), kHeader);
}

TEST_F(TransferServiceTest, aCancelOutsideAnyTransferIsForgotten)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, bytes("aaaa")}}};
    serve(units);
    m_service.cancel();
    EXPECT_EQ(run(units, settings(true)).phase(), TransferPhase::done);

    // Nor does a cancelled run leave its request behind for the next one.
    m_cancelAt = std::pair(u"a.JPG"_s, 0.0);
    EXPECT_EQ(run(units, settings(true)).phase(), TransferPhase::cancelled);
    m_service.prepare();
    const TransferState again = run(units, settings(true));
    EXPECT_EQ(again.phase(), TransferPhase::done);
    EXPECT_EQ(again.skipped(), 1);
}

TEST_F(TransferServiceTest, onlyProgressOfTheCurrentCopyWithAKnownTotalMoves)
{
    serve({});
    m_host.handle(method::kCopyObject, [this](const tarvane::engine::MethodCall &call, std::unique_ptr<tarvane::engine::MethodResult> result) {
        QFile file(QString::fromStdString(tarvane::protocol::GetStringArgument(call.arguments, "tempPath")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abcd");
        file.close();
        m_host.sendEvent(tarvane::protocol::progressEventMap("other", 1, 4));
        m_host.sendEvent(tarvane::protocol::progressEventMap("o1", 1, 0));
        m_host.sendEvent(tarvane::engine::EncodableMap{{"objectId", "o1"}, {"bytes", "1"}, {"total", std::int64_t{4}}});
        m_host.sendEvent(tarvane::protocol::progressEventMap("o1", 3, 4));
        const std::string digest = QCryptographicHash::hash("abcd", QCryptographicHash::Sha256).toHex().toStdString();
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
    const struct {
        const char *what;
        bool copyOnly;
        int copiesRequestedWhenTheFirstIsRecorded;
    } cases[] = {{"copy-only", true, 2}, {"move", false, 1}};
    for (const auto &c : cases) {
        const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = true}}},
                                                   {{"o2", u"b.JPG"_s, bytes("bbbb")}}};
        QDir(destination()).removeRecursively();
        serve(units);
        const int before = m_host.callCount(method::kCopyObject);
        int copiesRequested = -1;
        const TransferState end = await(m_service.run(
            TransferPlan{.device = m_device, .units = unitsOf(units)},
            [&](const TransferState &state) {
                if (copiesRequested < 0 && state.log().size() == 1)
                    copiesRequested = m_host.callCount(method::kCopyObject) - before;
            },
            settings(c.copyOnly)));
        EXPECT_EQ(copiesRequested, c.copiesRequestedWhenTheFirstIsRecorded) << c.what;
        EXPECT_EQ(end.phase(), TransferPhase::done) << c.what;
        EXPECT_EQ(end.copied(), 2) << c.what;
        EXPECT_FALSE(QDir(destination() + u"/.tarvane_staging"_s).exists()) << c.what;
    }
}

TEST_F(TransferServiceTest, everyFileHasItsOwnStagingFileEvenWhenIdsLookAlikeOrAreTooLongForAName)
{
    const std::string longId(300, 'x');
    // "a:1" and "a/1" share a staging name, so the second is not read while the first is placed.
    const std::vector<std::vector<File>> units{{{"a:1", u"a.JPG"_s, bytes("aaaa")}, {"a/1", u"a.MOV"_s, bytes("bbbbbbbb")}},
                                               {{longId + "/A", u"b.JPG"_s, bytes("cccc")}},
                                               {{longId + "/B", u"c.JPG"_s, bytes("dddddd")}}};
    serve(units);
    const TransferState end = run(units, settings(true));
    EXPECT_EQ(end.phase(), TransferPhase::done);
    EXPECT_EQ(end.failed(), 0);
    EXPECT_EQ(filesOnDisk(), (std::map<std::string, std::string>{
                                 {"2023/a.JPG", "aaaa"}, {"2023/a.MOV", "bbbbbbbb"}, {"2023/b.JPG", "cccc"}, {"2023/c.JPG", "dddddd"}}));
}

TEST_F(TransferServiceTest, undatedUnitsAreFiledUnderTheDateEachOneStarts)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, bytes("aaaa"), std::nullopt, false}},
                                               {{"o2", u"b.JPG"_s, bytes("bbbb"), std::nullopt, false}}};
    serve(units);
    bool advanced = false;
    const TransferState end = await(m_service.run(
        TransferPlan{.device = m_device, .units = unitsOf(units)},
        [&](const TransferState &state) {
            // Midnight passes while the first unit is recorded.
            if (state.copied() == 1 && !advanced) {
                advanced = true;
                m_now += days{1};
            }
        },
        settings(true, false, FolderLayout::day)));
    EXPECT_EQ(end.phase(), TransferPhase::done);
    EXPECT_EQ(filesOnDisk(), (std::map<std::string, std::string>{{"2024-05-01/a.JPG", "aaaa"}, {"2024-05-02/b.JPG", "bbbb"}}));
    // Each row says why its file is where it is: a dated folder it was not taken on would look misfiled.
    ASSERT_EQ(end.log().size(), 2u);
    EXPECT_EQ(end.log()[0].detail(), u"kept on device (copy-only mode); the phone gave no date for it, so it was filed by today's date (2024-05-01)"_s);
    EXPECT_EQ(end.log()[1].detail(), u"kept on device (copy-only mode); the phone gave no date for it, so it was filed by today's date (2024-05-02)"_s);
    EXPECT_EQ(end.log()[1].toDisplayLine(), u"b.JPG - Copied, kept on the phone; the phone gave no date for it, so it was filed by today's date (2024-05-02)"_s);

    // Without dated folders there is nothing to explain.
    clearDestination();
    serve(units);
    const TransferState flat = run(units, settings(true, false, FolderLayout::flat));
    ASSERT_EQ(flat.log().size(), 2u);
    EXPECT_EQ(flat.log()[0].detail(), u"kept on device (copy-only mode)"_s);
}

// The quick check: in copy-only mode a file whose name, or a free name after it, holds a regular file of the
// device's size with the device's date (to the second) is recorded as already there and never read. Anything
// else is read and compared as ever; move mode and "verify all" read every file.
TEST_F(TransferServiceTest, onlyAFileOfTheSameNameSizeAndDateIsSkippedUnread)
{
    const QString quick = u"already at the destination (same name, size and date)"_s;
    // A file read has its folder chosen again, and the test's bytes say nothing of when they were taken.
    const QString kept = u"kept on device (copy-only mode); filed by the phone's date: the file has no capture date"_s;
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
        bool read;
        QString target;
        LogOutcome outcome;
        QString detail;
        bool copyOnly = true;
        bool verifyAll = false;
    };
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
        {"move mode", {{u"a.JPG"_s, "abcd", kTaken}}, true, u"a.JPG"_s, LogOutcome::alreadyPresent,
         u"deleted from device; filed by the phone's date: the file has no capture date"_s, false},
        {"verify all", {{u"a.JPG"_s, "abcd", kTaken}}, true, u"a.JPG"_s, LogOutcome::alreadyPresent, kept, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearDestination();
        for (const Existing &existing : c.existing) {
            const QString relative = u"2023/"_s + existing.path;
            if (existing.kind == Kind::folder) {
                ASSERT_TRUE(QDir().mkpath(QDir(destination()).filePath(relative)));
            } else if (existing.kind == Kind::link) {
                // The link's target would pass; the link itself is not a file of ours.
                writeFileModified(u"elsewhere.JPG"_s, existing.content, existing.modified);
                ASSERT_TRUE(QDir().mkpath(QDir(destination()).filePath(u"2023"_s)));
                ASSERT_TRUE(QFile::link(QDir(destination()).filePath(u"elsewhere.JPG"_s), QDir(destination()).filePath(relative)));
            } else {
                writeFileModified(relative, existing.content, existing.modified);
            }
        }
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
    const std::map<std::string, std::string> listed = manifest();

    // The clock stands still: the second run has a log and a list of its own all the same.
    const std::vector<std::string> before = deviceRequests();
    m_states.clear();
    const TransferState again = run(units, settings(true));

    std::vector<std::string> requests = deviceRequests();
    requests.erase(requests.begin(), requests.begin() + std::ssize(before));
    EXPECT_EQ(requests, (std::vector<std::string>{"copyObject o3"}));
    EXPECT_EQ(countersOf(again), (Counters{0, 3, 0, 0, 0, 3}));
    EXPECT_EQ(logBytes(u"transfer-log-20240501-101500-2.csv"_s).toStdString(),
              expectedLog({R"csv("{t}","a.HEIC","{d}/2023/a.HEIC","","alreadyPresent","already at the destination (same name, size and date)")csv",
                           R"csv("{t}","a.MOV","{d}/2023/a.MOV","","alreadyPresent","already at the destination (same name, size and date)")csv",
                           R"csv("{t}","b.JPG","{d}/2024/b.JPG","","alreadyPresent","kept on device (copy-only mode); the phone gave no date for it, so it was filed by today's date (2024-05-01)")csv"})
                  .toStdString());
    // Files not read are not hashed again: the list of the run that placed them has them.
    EXPECT_EQ(manifest(u"transfer-log-20240501-101500-2.sha256"_s), (std::map<std::string, std::string>{{"2024/b.JPG", listed.at("2024/b.JPG")}}));
    // The transfer screen counts them as skipped and their bytes as done from the file on.
    std::int64_t previous = 0;
    for (const TransferState &state : m_states) {
        EXPECT_GE(state.bytesDone(), previous);
        previous = state.bytesDone();
    }
    EXPECT_EQ(again.bytesDone(), again.totalBytes());
    EXPECT_EQ(again.filesNotTransferred(), 0);
}

// The run looks at the room on the destination before it writes anything: what it will stage and place (every
// file in move mode, which reads them all; in whole blocks) with 1 % to spare, and a file system entry for each new
// file, or the run does not start.
TEST_F(TransferServiceTest, aRunWhoseFilesDoNotFitDoesNotStart)
{
    struct Case {
        const char *what;
        QString size;
        QString options;       // further tmpfs options
        std::vector<File> files;
        bool existingFirst;    // the first file is on the disk already, as an earlier run left it
        bool copyOnly;
        std::optional<QString> refusal; // the start of the message when the run is refused
    };
    const std::string megabyte(1000000, 'm');
    std::vector<File> manySmall;
    for (int i = 0; i < 40; ++i)
        manySmall.push_back({"o" + std::to_string(i), u"IMG_%1.JPG"_s.arg(i, 4, 10, QChar(u'0')), bytes("x")});
    const Case cases[] = {
        {"a new file that fits", u"2m"_s, {}, {{"o1", u"a.MOV"_s, bytes(megabyte)}}, false, true, std::nullopt},
        // 2,080,000 bytes (2,080,768 in whole blocks) are less than the 2,097,152 free, but not with 1 % to spare.
        {"a new file without 1 % to spare", u"2m"_s, {}, {{"o1", u"a.MOV"_s, bytes("small"), 2080000}}, false, true,
         u"Not enough space in %1: %2 needed, "_s.arg(destination(), tarvane::app::formatBytes(2080768))},
        // Together they would not fit; the one already there needs no room when it is not read.
        {"files already there need no room",
         {u"2m"_s}, {}, {{"o1", u"a.MOV"_s, bytes(std::string(1500000, 'a'))}, {"o2", u"b.MOV"_s, bytes(std::string(500000, 'b'))}},
         true, true, std::nullopt},
        // A move reads and stages every file, even one already there.
        {"a move stages the files already there",
         {u"2m"_s}, {}, {{"o1", u"a.MOV"_s, bytes(std::string(1500000, 'a'))}, {"o2", u"b.MOV"_s, bytes(std::string(500000, 'b'))}},
         true, false, u"Not enough space in %1: "_s.arg(destination())},
        // Every file takes an entry of the file system, however small.
        {"more files than entries", u"2m"_s, u",nr_inodes=32"_s, manySmall, false, true, u"Not enough space in %1: room for "_s.arg(destination())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tarvane::test::SmallFileSystem small(destination(), c.size, c.options);
        if (!small.mounted())
            GTEST_SKIP() << small.failure().toStdString();
        if (c.existingFirst)
            writeFileModified(u"2023/"_s + c.files.front().name, c.files.front().stored.bytes, kTaken);
        std::vector<std::vector<File>> units;
        std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
        for (File file : c.files) {
            file.stored.canDelete = true;
            units.push_back({file});
            objects.emplace(file.objectId, file.stored);
        }
        m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), std::move(objects), 256 * 1024);
        const int copiesBefore = m_host.callCount(method::kCopyObject);
        const QStringList before = QDir(destination()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        const TransferState end = run(units, settings(c.copyOnly));

        if (!c.refusal) {
            EXPECT_EQ(end.phase(), TransferPhase::done) << end.message().value_or(QString()).toStdString();
            EXPECT_EQ(end.failed(), 0);
            continue;
        }
        EXPECT_EQ(end.phase(), TransferPhase::error);
        EXPECT_TRUE(end.message().value_or(QString()).startsWith(*c.refusal)) << end.message().value_or(QString()).toStdString();
        EXPECT_FALSE(end.logPath()) << "nothing is written, not even the log";
        drainBridge();
        EXPECT_EQ(m_host.callCount(method::kCopyObject), copiesBefore);
        EXPECT_EQ(QDir(destination()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

} // namespace

// Bytes done only grow, never pass the total, include the file read ahead only once it is the current one,
// and reach the total when the run is done; the run knows its files and bytes from its start.
TEST_F(TransferServiceTest, bytesDoneGrowWithEachFileAndReachTheTotalAtTheEnd)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.HEIC"_s, bytes("aaaaaaaaaaaa")}, {"o2", u"a.MOV"_s, bytes("bbbbbbbb")}},
                                               {{"o3", u"b.JPG"_s, bytes("cccccccccccccccc")}}};
    serve(units);
    const TransferState end = run(units, settings(true));

    ASSERT_FALSE(m_states.empty());
    EXPECT_EQ(m_states.front().totalFiles(), 3);
    EXPECT_EQ(m_states.front().totalBytes(), 36);
    std::int64_t previous = 0;
    for (const TransferState &state : m_states) {
        EXPECT_GE(state.bytesDone(), previous);
        EXPECT_LE(state.bytesDone(), state.totalBytes());
        previous = state.bytesDone();
    }
    EXPECT_EQ(end.phase(), TransferPhase::done);
    EXPECT_EQ(end.bytesDone(), 36);
    EXPECT_EQ(end.filesNotTransferred(), 0);
}

// What the device listing could not read is logged at the end: one failed row per folder it could not list (saying
// what became of the files it did list) and per file it could not describe, none for a folder that was listed, and
// one for all it did not name, whether the run is done or cancelled. Those rows are the run's failed count: its files
// not transferred and its unreadable folders. A listing that read everything adds nothing.
TEST_F(TransferServiceTest, partsOfTheDeviceThatCouldNotBeReadHaveOneFailedRowEach)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, {.bytes = "aaaa", .canDelete = true}}}};
    const UnreadableParts unreadable{.count = 3,
                                     .paths = {u"/Internal Storage/DCIM/100APPLE"_s, u"/Internal Storage/DCIM/101APPLE"_s,
                                               u"/Internal Storage/DCIM/102APPLE"_s},
                                     .listedInPath = {1, 0, 2},
                                     .objects = {u"/Internal Storage/DCIM/102APPLE/IMG_0774.HEIC"_s},
                                     .unlisted = {true, true, false}};
    UnreadableParts unnamed = unreadable;
    unnamed.count = 25; // 22 files past those the device names
    const QString stoppedDone = u"the device stopped listing this folder; files it listed were copied and kept on the device"_s;
    const QString stoppedCancelled = u"the device stopped listing this folder; files it listed were kept on the device"_s;
    const QString unlisted = u"the device could not read this folder; the files in it were not transferred"_s;
    const QString undescribed = u"the device could not describe this file; it was not transferred"_s;
    struct Case {
        const char *name;
        UnreadableParts unreadable;
        bool cancelFirst;
        TransferPhase phase;
        std::vector<std::pair<QString, QString>> endRows; // source and detail of the last rows
        std::int64_t failed;
        std::int64_t filesNotTransferred;
    };
    const Case cases[] = {
        {"done", unreadable, false, TransferPhase::done,
         {{unreadable.paths[0], stoppedDone}, {unreadable.paths[1], unlisted}, {unreadable.objects[0], undescribed}}, 3, 1},
        {"cancelled", unreadable, true, TransferPhase::cancelled,
         {{unreadable.paths[0], stoppedCancelled}, {unreadable.paths[1], unlisted}, {unreadable.objects[0], undescribed}}, 3, 2},
        {"more than the device names", unnamed, false, TransferPhase::done,
         {{unreadable.paths[0], stoppedDone}, {unreadable.paths[1], unlisted}, {unreadable.objects[0], undescribed},
          {u"Test iPhone"_s, u"22 more folders or files on the device could not be read; they were not transferred"_s}},
         25, 23},
        {"all read", {}, false, TransferPhase::done, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        serve(units);
        if (c.cancelFirst) {
            m_service.prepare();
            m_service.cancel();
        }
        TransferPlan plan{.device = m_device, .units = unitsOf(units), .unreadable = c.unreadable};
        const TransferState end = await(m_service.run(std::move(plan), [this](const TransferState &state) { onUpdate(state); },
                                                      settings(true)));
        EXPECT_EQ(end.phase(), c.phase);
        EXPECT_EQ(end.message(), std::nullopt) << "the summary names them; no count of \"items\" beside it";
        EXPECT_EQ(end.failed(), c.failed);
        EXPECT_EQ(end.filesNotTransferred(), c.filesNotTransferred);
        if (c.phase == TransferPhase::done) {
            EXPECT_EQ(end.failed(), end.filesNotTransferred() + end.unreadableFolders());
        }
        ASSERT_EQ(end.log().size(), c.endRows.size() + (c.cancelFirst ? 0 : 1));
        const std::size_t first = end.log().size() - c.endRows.size();
        for (std::size_t i = 0; i < c.endRows.size(); ++i) {
            EXPECT_EQ(end.log()[first + i].outcome(), tarvane::app::LogOutcome::failed);
            EXPECT_EQ(end.log()[first + i].source(), c.endRows[i].first);
            EXPECT_EQ(end.log()[first + i].detail(), c.endRows[i].second);
            EXPECT_EQ(end.log()[first + i].target(), std::nullopt);
        }
        m_now += seconds{1};
    }
}

// Files on the device that are no media are noted at the start of the log, one row each for those the listing named
// and one for the rest, beside the run's other notes. They are no failures: the run is complete, and the screen's
// list (which the home screen's count already spoke for) shows only the device's media.
TEST_F(TransferServiceTest, filesThatAreNoMediaAreNotedInTheLogAndNeverFail)
{
    const std::vector<std::vector<File>> units{{{"o1", u"a.JPG"_s, bytes("aaaa")}}};
    const QStringList named{u"/Internal Storage/DCIM/100APPLE/a.XMP"_s, u"/Internal Storage/DCIM/100APPLE/notes.txt"_s};
    const std::vector<std::string> namedRows{
        R"csv("{t}","/Internal Storage/DCIM/100APPLE/a.XMP","","","note","not a photo or video; stays on the phone")csv",
        R"csv("{t}","/Internal Storage/DCIM/100APPLE/notes.txt","","","note","not a photo or video; stays on the phone")csv"};
    const std::string copiedRow =
        R"csv("{t}","a.JPG","{d}/2023/a.JPG","","copiedOnly","kept on device (copy-only mode); filed by the phone's date: the file has no capture date")csv";
    struct Case {
        const char *name;
        tarvane::app::OtherFiles others;
        std::vector<std::string> noteRows;
    };
    auto plus = [](std::vector<std::string> rows, std::string row) {
        rows.push_back(std::move(row));
        return rows;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"each one named", {2, named}, namedRows},
        {"one more than named", {3, named},
         plus(namedRows, R"csv("{t}","Test iPhone","","","note","1 more file that is not a photo or video stays on the phone")csv")},
        {"many more than named", {1002, named},
         plus(namedRows, R"csv("{t}","Test iPhone","","","note","1000 more files that are not photos or videos stay on the phone")csv")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearDestination();
        serve(units);
        TransferPlan plan{.device = m_device, .units = unitsOf(units), .otherFiles = c.others};
        const TransferState end = await(m_service.run(std::move(plan), [this](const TransferState &state) { onUpdate(state); },
                                                      settings(true)));
        EXPECT_EQ(end.phase(), TransferPhase::done);
        EXPECT_EQ(end.failed(), 0);
        EXPECT_EQ(tarvane::app::endingOf(end), tarvane::app::TransferEnding::complete);
        EXPECT_EQ(end.log().size(), 1u);
        EXPECT_EQ(logBytes().toStdString(), expectedLog(plus(c.noteRows, copiedRow)).toStdString());
    }
}

// A phone that converts photos as it sends them gives JPEG bytes under a .HEIC name: that copy is placed as it came
// and its row says what it holds, but in a move no original of its group leaves the phone; the summary says once how
// to stop the phone converting.
TEST_F(TransferServiceTest, aConvertedCopyIsPlacedAsItCameButKeepsItsGroupsOriginals)
{
    const std::string jpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, 'j');
    const std::vector<std::vector<File>> units{{{"o1", u"IMG_0001.HEIC"_s, {.bytes = jpegBytes, .canDelete = true}},
                                                {"o2", u"IMG_0001.MOV"_s, {.bytes = "movie", .canDelete = true}}},
                                               {{"o3", u"IMG_0002.JPG"_s, {.bytes = "\xFF\xD8\xFF\xE1jpeg", .canDelete = true}}}};
    struct Case {
        bool copyOnly;
        std::vector<std::string> details;
        std::vector<std::string> leftOnDevice;
    };
    // The test's bytes say nothing of when they were taken.
    const std::string kByPhone = "; filed by the phone's date: the file has no capture date";
    const Case cases[] = {
        {true,
         {"kept on device (copy-only mode); the phone sent a converted copy (JPEG), not the original" + kByPhone,
          "kept on device (copy-only mode)" + kByPhone, "kept on device (copy-only mode)" + kByPhone},
         {"o1", "o2", "o3"}},
        {false,
         {"kept on device (the phone sent a converted copy, not the original)" + kByPhone,
          "kept on device (the phone sent another file of its group converted, not as the original)" + kByPhone,
          "deleted from device" + kByPhone},
         {"o1", "o2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copyOnly ? "copy-only" : "move");
        clearDestination();
        serve(units);

        const TransferState end = run(units, settings(c.copyOnly));

        EXPECT_EQ(end.phase(), TransferPhase::done);
        EXPECT_TRUE(end.phoneConverted());
        std::vector<std::string> details;
        for (const auto &row : end.log())
            details.push_back(row.detail().toStdString());
        EXPECT_EQ(details, c.details);
        EXPECT_EQ(readFile(destination() + u"/2023/IMG_0001.HEIC"_s), QByteArray::fromStdString(jpegBytes));
        for (const char *id : {"o1", "o2", "o3"})
            EXPECT_EQ(m_host.hasObject(id), std::ranges::find(c.leftOnDevice, id) != c.leftOnDevice.end()) << id;
    }
}
