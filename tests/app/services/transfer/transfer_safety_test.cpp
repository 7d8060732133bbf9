// What a run does when the world changes under it, and the order that keeps an original until its copy and its
// record are safe: a destination moved, removed or swapped mid-run, files in the staging folder that are not ours,
// a phone that could not list a whole folder or rewrote a file, rows on disk before deletions, and the drives people
// use (exFAT and NTFS through FUSE).
#include "app/services/destination/destination.h"

#include "support/fuse_drive.h"
#include "tests/app/support/transfer_service_fixture.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using namespace tarvane::test;


class TransferSafetyTest : public TransferServiceTest
{
protected:
    std::vector<std::string> csvRows(const QString &logPath) const
    {
        QFile file(logPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        std::vector<std::string> rows;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                rows.push_back(line.trimmed().toStdString());
        }
        return rows;
    }
};

// A destination that goes away or is swapped during a run ends the run in error with one plain message; every row
// written so far stays whole in the log the run holds, originals not yet deleted stay, and nothing is written where
// the link points.
TEST_F(TransferSafetyTest, aDestinationChangedMidRunEndsTheRunAndWritesNothingElsewhere)
{
    struct Case {
        const char *name;
        std::function<void(const QString &dest, const QString &elsewhere)> change;
        QString logFolderAfter; // where the log is found afterwards, relative to the root
    };
    const Case cases[] = {
        {"renamed", [](const QString &d, const QString &) { QDir().rename(d, d + u"-moved"_s); }, u"Photos-moved"_s},
        {"removed", [](const QString &d, const QString &) { QDir(d).removeRecursively(); }, {}},
        {"swapped for a link",
         [](const QString &d, const QString &e) {
             QDir().rename(d, d + u"-moved"_s);
             QFile::link(e, d);
         },
         u"Photos-moved"_s},
        {"staging folder swapped for a link",
         [](const QString &d, const QString &e) {
             QDir().rename(d + u"/.tarvane_staging"_s, d + u"/old-staging"_s);
             QFile::link(e, d + u"/.tarvane_staging"_s);
         },
         u"Photos"_s},
    };
    const std::vector<std::vector<File>> units = singles(6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.filePath(u"elsewhere"_s));
        serve(units);
        bool changed = false;
        const TransferState end = await(m_service.run(
            TransferPlan{.device = m_device, .units = unitsOf(units)},
            [&](const TransferState &state) {
                if (!changed && state.currentFile() == u"IMG_0003.JPG"_s) {
                    changed = true;
                    c.change(destination(), m_root.filePath(u"elsewhere"_s));
                }
            },
            settings(false)));

        EXPECT_EQ(end.phase(), TransferPhase::error);
        EXPECT_EQ(end.message(), u"The destination folder was moved or removed during the transfer."_s);
        EXPECT_TRUE(QDir(m_root.filePath(u"elsewhere"_s)).isEmpty());
        EXPECT_EQ(end.deletedFromDevice(), 2) << "the units before the change";
        for (const char *id : {"o3", "o4", "o5", "o6"})
            EXPECT_TRUE(m_host.hasObject(id)) << id;
        if (!c.logFolderAfter.isEmpty()) {
            const std::vector<std::string> rows = csvRows(m_root.filePath(c.logFolderAfter + u'/' + kLogName));
            ASSERT_GE(rows.size(), 3u);
            EXPECT_EQ(rows.front(), "time,source,target,renamed_from,outcome,detail");
            EXPECT_EQ(rows.size(), end.log().size() + 1);
        }
        EXPECT_TRUE(progressSubscriptionEnded());
    }
}

// Files in the staging folder that this program did not make are named in the log and left where they are.
TEST_F(TransferSafetyTest, filesInTheStagingFolderThatAreNotOursAreNotedAndLeft)
{
    writeFile(u".tarvane_staging/IMG_0007.HEIC"_s, "someone's photo");
    writeFile(u".tarvane_staging/0000abcd-3-o9.partial"_s, "a killed run's copy");
    const std::vector<std::vector<File>> units = singles(1);
    serve(units);

    const TransferState end = run(units, settings(true));

    EXPECT_EQ(end.phase(), TransferPhase::done);
    ASSERT_EQ(end.log().size(), 2u);
    EXPECT_EQ(end.log()[0].outcome(), LogOutcome::note);
    EXPECT_EQ(end.log()[0].source(), u".tarvane_staging/IMG_0007.HEIC"_s);
    EXPECT_EQ(end.log()[0].detail(), u"not made by Tarvane; left where it is"_s);
    EXPECT_EQ(end.failed(), 0);
    EXPECT_EQ(filesOnDisk(), (std::map<std::string, std::string>{{".tarvane_staging/IMG_0007.HEIC", "someone's photo"},
                                                                  {"2023/IMG_0001.JPG", std::string(8, 'b')}}));
}

// A group whose folder the phone could not list whole may be missing its other half: what was listed is copied and
// every original of it stays; the rest of the phone moves as usual. A file rewritten on the phone after its copy is
// kept, and so is the rest of its group.
TEST_F(TransferSafetyTest, originalsStayWhenTheirGroupMayBeIncompleteOrTheirFileChanged)
{
    std::vector<std::vector<File>> units{{{"o1", u"IMG_0774.HEIC"_s, {.bytes = "heic", .canDelete = true}}},
                                         {{"o2", u"IMG_0775.HEIC"_s, {.bytes = "heic2", .canDelete = true}},
                                          {"o3", u"IMG_0775.MOV"_s, {.bytes = "movie", .canDelete = true}}},
                                         {{"o4", u"IMG_0776.JPG"_s, {.bytes = "jpeg", .canDelete = true}}}};
    serve(units);
    std::vector<MediaUnit> listed = unitsOf(units);
    // The first unit came from a folder whose listing broke off.
    const MediaItem cut({.objectId = u"o1"_s, .name = u"IMG_0774.HEIC"_s, .parentPath = u"/DCIM/100APPLE"_s, .size = 4,
                         .date = kTaken, .folderListedWhole = false});
    listed[0] = MediaUnit(cut);
    bool rewritten = false;
    const TransferState end = await(m_service.run(
        TransferPlan{.device = m_device, .units = std::move(listed)},
        [&](const TransferState &state) {
            // The phone rewrites the still of the second group once it has been copied.
            if (!rewritten && state.currentFile() == u"IMG_0775.MOV"_s) {
                rewritten = true;
                m_host.changeStamp("o2", "rewritten");
            }
        },
        settings(false)));

    EXPECT_EQ(end.phase(), TransferPhase::done);
    EXPECT_TRUE(m_host.hasObject("o1"));
    EXPECT_TRUE(m_host.hasObject("o2"));
    EXPECT_TRUE(m_host.hasObject("o3"));
    EXPECT_FALSE(m_host.hasObject("o4"));
    std::vector<std::string> details;
    for (const auto &row : end.log())
        details.push_back(row.source().toStdString() + ": " + row.detail().toStdString());
    // The test files hold no capture date: each row says its group was filed by the phone's date.
    const std::string phoneDate = tarvane::app::kFiledByPhoneDateClause.toStdString();
    EXPECT_EQ(details, (std::vector<std::string>{"IMG_0774.HEIC: kept on device (the device could not list this whole folder)" + phoneDate,
                                                 "IMG_0775.HEIC: kept on device (changed on the device since it was copied)" + phoneDate,
                                                 "IMG_0775.MOV: kept on device (another file of its group changed on the device)" + phoneDate,
                                                 "IMG_0776.JPG: deleted from device" + phoneDate}));
    EXPECT_EQ(end.keptOnDevice(), 3);
    EXPECT_EQ(end.deletedFromDevice(), 1);
}

// No original leaves the phone before its unit's rows and checksum lines are in the files on disk.
TEST_F(TransferSafetyTest, aUnitsRowsAndChecksumLinesAreOnDiskBeforeItsFirstOriginalGoes)
{
    const std::vector<std::vector<File>> units{{{"o1", u"IMG_0001.HEIC"_s, {.bytes = "heic", .canDelete = true}},
                                                {"o2", u"IMG_0001.MOV"_s, {.bytes = "movie", .canDelete = true}}},
                                               {{"o3", u"IMG_0002.JPG"_s, {.bytes = "jpeg", .canDelete = true}}}};
    serve(units);
    std::vector<std::pair<std::string, std::size_t>> seenAtDeletion; // object, rows and lines on disk then
    m_host.handle(method::kDeleteObject, [&](const tarvane::engine::MethodCall &call, std::unique_ptr<tarvane::engine::MethodResult> result) {
        const std::string id = tarvane::protocol::GetStringArgument(call.arguments, "objectId");
        seenAtDeletion.emplace_back(id, logBytes().count('\n') * 100 + manifest().size());
        result->success(tarvane::protocol::transferOutcomeMap({.status = 0, .bytesWritten = 0, .hresult = 0, .error = {}, .sha256 = {}}));
    });

    const TransferState end = run(units, settings(false));

    EXPECT_EQ(end.phase(), TransferPhase::done);
    // Header and both rows of the first unit, and its two lines; then the second unit's too.
    EXPECT_EQ(seenAtDeletion, (std::vector<std::pair<std::string, std::size_t>>{{"o1", 302}, {"o2", 302}, {"o3", 403}}));
}

struct DriveCase {
    FuseDrive::Format format;
    bool caseSensitive;
};

class DriveRunTest : public TransferServiceTest, public ::testing::WithParamInterface<DriveCase>
{
};

// A whole transfer onto the drives people carry photos on: copy, a rerun after the drive was mounted again that
// reads nothing, and a move; names that differ only in case never overwrite each other.
TEST_P(DriveRunTest, copiesRerunsAndMovesOnTheDrive)
{
    const DriveCase &c = GetParam();
    FuseDrive drive(c.format, m_root.filePath(u"drive.img"_s), destination());
    if (!drive.available())
        GTEST_SKIP() << drive.why().toStdString();
    ASSERT_TRUE(drive.mounted()) << drive.failure().toStdString();
    const std::vector<std::vector<File>> units{{{"o1", u"IMG_0001.HEIC"_s, {.bytes = "heic-one", .canDelete = true}},
                                                {"o2", u"IMG_0001.MOV"_s, {.bytes = "movie-one", .canDelete = true}}},
                                               {{"o3", u"img_0001.heic"_s, {.bytes = "other-heic", .canDelete = true}}},
                                               {{"o4", u"IMG_0002.JPG"_s, {.bytes = "jpeg", .canDelete = true}}},
                                               // Names these drives' drivers may take but Windows cannot open.
                                               {{"o5", u"CON.JPG"_s, {.bytes = "device-name", .canDelete = true}}},
                                               {{"o6", u"why?.JPG"_s, {.bytes = "question", .canDelete = true}}}};
    serve(units);
    const TransferState first = run(units, settings(true));
    EXPECT_EQ(first.phase(), TransferPhase::done) << first.message().value_or(QString()).toStdString();
    EXPECT_EQ(first.copied(), 6);
    EXPECT_EQ(first.failed(), 0);
    std::map<std::string, std::string> expected{{"2023/IMG_0001.HEIC", "heic-one"}, {"2023/IMG_0001.MOV", "movie-one"},
                                                {"2023/IMG_0002.JPG", "jpeg"}, {"2023/CON_.JPG", "device-name"},
                                                {"2023/why_.JPG", "question"}};
    expected[c.caseSensitive ? "2023/img_0001.heic" : "2023/img_0001_1.heic"] = "other-heic";
    EXPECT_EQ(filesOnDisk(), expected);

    ASSERT_TRUE(drive.remount()) << drive.failure().toStdString();
    const int copies = m_host.callCount(method::kCopyObject);
    const TransferState rerun = run(units, settings(true));
    EXPECT_EQ(rerun.skipped(), 6);
    EXPECT_EQ(m_host.callCount(method::kCopyObject), copies) << "the rerun knows every file without reading it";

    const TransferState move = run(units, settings(false));
    EXPECT_EQ(move.phase(), TransferPhase::done);
    EXPECT_EQ(move.deletedFromDevice(), 6);
    EXPECT_EQ(filesOnDisk(), expected);
    EXPECT_FALSE(QFileInfo::exists(destination() + u"/.tarvane_staging"_s));
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveRunTest,
                         ::testing::Values(DriveCase{FuseDrive::Format::exfat, false}, DriveCase{FuseDrive::Format::ntfs, true}),
                         [](const ::testing::TestParamInfo<DriveCase> &info) { return std::string(FuseDrive::name(info.param.format)); });

} // namespace
