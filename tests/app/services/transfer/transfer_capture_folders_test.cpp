// The run over real files: each group goes into the folder of the date its primary file was taken, as the
// photographer's clock showed it, and only a file without a usable date is filed by the phone's date, which its row
// says. The phone's dates are years later, as on real phones, so a folder chosen by them shows.
#include "tests/app/support/transfer_service_fixture.h"
#include "tests/support/file_maker.h"

#include <cstdlib>
#include <ctime>
#include <functional>

namespace tarvane::test {
namespace {

using app::kFiledByPhoneDateClause;

// Noon, so that no zone moves it to another day.
const QDateTime kPhoneDate(QDate(2026, 8, 9), QTime(12, 0));
const QString kPhoneDateFolder = u"2026-08-09"_s;

struct Row {
    const char *why;
    QStringList tools;
    // The group's files, primary first: their paths.
    std::function<QStringList(const FileMaker &)> make;
    QString folder;     // where every file of the group goes, under the day layout
    bool filedByPhone;  // whether its rows say the phone's date decided
};

const QStringList kPicture{u"convert"_s, u"exiftool"_s};

std::vector<Row> rows()
{
    return {
        // 23:30 at -04:00 is 05:30 the next day in Berlin and 03:30 in UTC: neither must decide.
        {"JPEG at 23:30 west of UTC", kPicture,
         [](const FileMaker &m) {
             return QStringList{m.tagged(u"IMG_0001.JPG"_s, {u"-DateTimeOriginal=2021:10:03 23:30:00"_s, u"-OffsetTimeOriginal=-04:00"_s})};
         },
         u"2021-10-03"_s, false},
        {"JPEG at 00:15 east of UTC", kPicture,
         [](const FileMaker &m) {
             return QStringList{m.tagged(u"IMG_0002.JPG"_s, {u"-DateTimeOriginal=2019:12:31 00:15:00"_s, u"-OffsetTimeOriginal=+09:00"_s})};
         },
         u"2019-12-31"_s, false},
        {"JPEG without EXIF", {u"convert"_s}, [](const FileMaker &m) { return QStringList{m.picture(u"IMG_0003.JPG"_s)}; },
         kPhoneDateFolder, true},
        {"PNG with XMP only", kPicture,
         [](const FileMaker &m) {
             return QStringList{m.tagged(u"IMG_0004.PNG"_s, {u"-XMP-photoshop:DateCreated=2023-11-12T23:59:58-08:00"_s})};
         },
         u"2023-11-12"_s, false},
        {"HEIC with EXIF", kPicture + QStringList{u"heif-enc"_s},
         [](const FileMaker &m) {
             const QString jpeg = m.tagged(u"source.jpg"_s, {u"-DateTimeOriginal=2022:01:01 00:05:00"_s, u"-OffsetTimeOriginal=+01:00"_s});
             return QStringList{m.heicFrom(jpeg, u"IMG_0005.HEIC"_s)};
         },
         u"2022-01-01"_s, false},
        // The key's own wall clock (01:10 at +09:00), not the header's UTC (16:10 the day before).
        {"MOV with the Apple key", {u"ffmpeg"_s},
         [](const FileMaker &m) {
             return QStringList{m.movie(u"IMG_0006.MOV"_s, {u"-movflags"_s, u"use_metadata_tags"_s, u"-metadata"_s,
                                                             u"creation_time=2020-05-06T16:10:00Z"_s, u"-metadata"_s,
                                                             u"com.apple.quicktime.creationdate=2020-05-07T01:10:00+0900"_s})};
         },
         u"2020-05-07"_s, false},
        // Without a still to lend its offset, the header's UTC is shown in the computer's zone: 22:30 UTC is
        // 00:30 the next day in Berlin.
        {"MOV with only the movie header", {u"ffmpeg"_s},
         [](const FileMaker &m) {
             return QStringList{m.movie(u"IMG_0007.MOV"_s, {u"-metadata"_s, u"creation_time=2020-05-06T22:30:00Z"_s})};
         },
         u"2020-05-07"_s, false},
        // A live photo: its movie's header time (03:40 UTC) in the still's offset is 23:40 the day before; the
        // movie goes with its still in any case.
        {"live photo across midnight UTC", kPicture + QStringList{u"ffmpeg"_s},
         [](const FileMaker &m) {
             return QStringList{m.tagged(u"IMG_0008.JPG"_s, {u"-DateTimeOriginal=2021:10:03 23:30:00"_s, u"-OffsetTimeOriginal=-04:00"_s}),
                                m.movie(u"IMG_0008.MOV"_s, {u"-metadata"_s, u"creation_time=2021-10-04T03:40:00Z"_s})};
         },
         u"2021-10-03"_s, false},
        {"an unreasonable date", kPicture,
         [](const FileMaker &m) { return QStringList{m.tagged(u"IMG_0009.JPG"_s, {u"-DateTimeOriginal=1850:01:01 00:00:00"_s})}; },
         kPhoneDateFolder, true},
        {"a truncated file", kPicture,
         [](const FileMaker &m) {
             const QString whole = m.tagged(u"whole.jpg"_s, {u"-DateTimeOriginal=2021:10:03 23:30:00"_s});
             return QStringList{m.cut(whole, u"IMG_0010.JPG"_s, 0.05)};
         },
         kPhoneDateFolder, true},
    };
}

class TransferCaptureFoldersTest : public TransferServiceTest
{
protected:
    void SetUp() override
    {
        // A wall clock that wrongly goes through the computer's zone lands on another day.
        const char *zone = std::getenv("TZ");
        m_zone = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (m_zone)
            ::setenv("TZ", m_zone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    std::optional<std::string> m_zone;
};

TEST_F(TransferCaptureFoldersTest, eachGroupGoesToTheDayItWasTakenAndARerunReadsNothing)
{
    const std::vector<Row> table = rows();
    for (const Row &row : table) {
        if (const std::optional<QString> tool = missingTool(row.tools))
            GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup installs it)";
    }
    QTemporaryDir made;
    ASSERT_TRUE(made.isValid());
    const FileMaker maker(made.path());

    // Each row one group on the phone, each file with the phone's date years later.
    std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
    std::vector<MediaUnit> units;
    std::vector<QStringList> names;
    for (const Row &row : table) {
        const QStringList paths = row.make(maker);
        ASSERT_FALSE(paths.isEmpty()) << row.why;
        std::vector<MediaItem> items;
        QStringList rowNames;
        for (const QString &path : paths) {
            const QByteArray content = readFile(path);
            ASSERT_FALSE(content.isEmpty()) << row.why << ": " << path.toStdString();
            const QString name = QFileInfo(path).fileName();
            objects.emplace(name.toStdString(), FakeWpdHost::StoredObject{.bytes = content.toStdString(), .canDelete = true});
            items.emplace_back(MediaItem::Fields{.objectId = name, .name = name, .parentPath = u"/DCIM/100APPLE"_s,
                                                 .size = content.size(), .date = kPhoneDate});
            rowNames.append(name);
        }
        std::optional<MediaItem> paired = items.size() > 1 ? std::optional(items[1]) : std::nullopt;
        units.emplace_back(items[0], paired, std::vector<MediaItem>{});
        names.push_back(rowNames);
    }
    m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), std::move(objects), 4);
    const AppSettings copying = settings(true, false, FolderLayout::day);

    const TransferState first = await(m_service.run(TransferPlan{.device = m_device, .units = units}, [](const TransferState &) {}, copying));
    ASSERT_EQ(first.phase(), TransferPhase::done);
    for (std::size_t r = 0; r < table.size(); ++r) {
        for (const QString &name : names[r]) {
            const auto entry = std::ranges::find_if(first.log(), [&name](const app::LogEntry &e) { return e.source() == name; });
            ASSERT_NE(entry, first.log().end()) << table[r].why << ": " << name.toStdString();
            EXPECT_EQ(entry->target(), std::optional(QDir(destination()).filePath(table[r].folder + u'/' + name)))
                << table[r].why << ": " << name.toStdString();
            EXPECT_EQ(entry->detail().endsWith(kFiledByPhoneDateClause), table[r].filedByPhone)
                << table[r].why << ": " << entry->detail().toStdString();
        }
    }

    // The files placed by the date they were taken are found there unread: not one is copied again.
    const auto copies = [this] {
        return std::ranges::count_if(deviceRequests(), [](const std::string &request) { return request.starts_with(method::kCopyObject); });
    };
    const auto copiedFirst = copies();
    m_now += minutes{1};
    const TransferState second = await(m_service.run(TransferPlan{.device = m_device, .units = units}, [](const TransferState &) {}, copying));
    ASSERT_EQ(second.phase(), TransferPhase::done);
    EXPECT_EQ(copies(), copiedFirst);
    EXPECT_EQ(second.copied(), 0);
    EXPECT_EQ(second.skipped(), first.copied());
    for (const app::LogEntry &entry : second.log())
        EXPECT_EQ(entry.outcome(), LogOutcome::alreadyPresent) << entry.source().toStdString() << ": " << entry.detail().toStdString();
}

} // namespace
} // namespace tarvane::test
