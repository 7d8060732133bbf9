/*
 * Checks that a capture date is read from a file's own metadata, with the clock time as written,
 * its offset if there is one, and the source it came from. A table of rows makes real pictures and
 * movies with outside tools, or assembles small movies byte by byte where a broken or extreme
 * structure is needed; one parameterized test reads them all back. Separate tests cover links and
 * missing files, the choice of the folder's date, and the text parsers. The whole program runs in
 * a zone nine hours from UTC, which exposes unwanted conversions.
 */
#include "app/services/capture_date/capture_date.h"
#include "app/services/capture_date/written_time.h"
#include "tests/support/file_maker.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using tarvane::app::CaptureDate;
using tarvane::app::folderDate;
using tarvane::app::readCaptureDate;
using Source = CaptureDate::Source;
using tarvane::test::FileMaker;

namespace {

constexpr int kHour = 3600;

// A QuickTime atom is a big-endian 32-bit size, a four-letter type and the contents. The size
// counts its own 8 header bytes: a movie header with 100 bytes of contents states 108.
QByteArray atom(const char *type, const QByteArray &contents)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(quint32(8 + contents.size()), bytes.data());
    return bytes + QByteArray(type, 4) + contents;
}

// An atom whose header claims a 64-bit size, whatever its contents.
QByteArray atomClaiming(const char *type, quint64 claimed, const QByteArray &contents = {})
{
    QByteArray bytes(16, '\0');
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long.
    qToBigEndian(quint32(1), bytes.data());
    bytes.replace(4, 4, type, 4);
    // Written without regard to the contents, so a row can state a size that is far too large or
    // smaller than the header itself.
    qToBigEndian(claimed, bytes.data() + 8);
    return bytes + contents;
}

// A movie header: version and flags, then the creation time in seconds since 1904, in 32 bits (version 0) or
// 64 (version 1).
QByteArray movieHeader(quint64 created, int version = 0)
{
    // Version 1 widens the creation time, modification time and duration from 4 to 8 bytes, which
    // adds 12 to the length.
    QByteArray contents(version == 0 ? 100 : 112, '\0');
    contents[0] = char(version);
    // The time starts after one version byte and three flag bytes, in either version. The cast
    // picks the 4-byte write; without it 8 bytes would be written and the time would land in the
    // wrong half.
    if (version == 0)
        qToBigEndian(quint32(created), contents.data() + 4);
    else
        qToBigEndian(created, contents.data() + 4);
    return atom("mvhd", contents);
}

// 2020-05-06 16:10:00 UTC in the movie header's count.
constexpr quint32 kMay2020 = 2082844800u + 1588781400u;

QByteArray ftyp()
{
    // The length is given because the text holds zero bytes, at the first of which a plain C
    // string would end. With its header the atom is 20 bytes long.
    return atom("ftyp", QByteArray("qt  \0\0\0\0qt  ", 12));
}

struct Expected
{
    // The clock time as written in the file, held in a QDateTime marked UTC whatever the real zone
    // was.
    QDateTime local;
    // Seconds east of UTC. No value means the file states no offset, which is different from 0, a
    // time known to be in UTC.
    std::optional<int> offsetSeconds;
    Source source;
    // The day the file is sorted under, which for a time known only in UTC can differ from the day
    // in local.
    QDate folder;
};

struct Row
{
    // Becomes part of the test's name, so it must be unique and made of ASCII letters, digits or
    // underscores.
    const char *name;
    // Programs the row needs to make its file; empty for files assembled from bytes.
    QStringList tools;
    std::function<QString(const FileMaker &)> make;
    // No value means that the reader must find no date in the file.
    std::optional<Expected> expected;
};

// Rows are named in test output by their names, not their bytes.
[[maybe_unused]] void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

QDateTime wall(int year, int month, int day, int hour, int minute, int second)
{
    // UTC serves as a neutral holder: it has no daylight saving, so no clock time is skipped or
    // shifted.
    return {QDate(year, month, day), QTime(hour, minute, second), Qt::UTC};
}

const QStringList kPictureTools{u"convert"_s, u"exiftool"_s};

const std::vector<Row> &rows()
{
    static const std::vector<Row> table{
        {"JpegWestOfUtcNearMidnight", kPictureTools,
         [](const FileMaker &m) {
             // 23:30 at -04:00 is 03:30 the next day in UTC, so a conversion to UTC or to this
             // computer's zone would give 4 October instead of 3 October.
             return m.tagged(u"west.jpg"_s, {u"-DateTimeOriginal=2021:10:03 23:30:00"_s, u"-OffsetTimeOriginal=-04:00"_s});
         },
         Expected{wall(2021, 10, 3, 23, 30, 0), -4 * kHour, Source::exifOriginal, QDate(2021, 10, 3)}},
        {"JpegEastOfUtcJustPastMidnight", kPictureTools,
         [](const FileMaker &m) {
             // The reverse case: 00:15 at +09:00 is still 30 December in UTC. The create date, one
             // minute later, shows that the original time is preferred.
             return m.tagged(u"east.jpg"_s, {u"-DateTimeOriginal=2019:12:31 00:15:00"_s, u"-OffsetTimeOriginal=+09:00"_s,
                                             u"-CreateDate=2019:12:31 00:16:00"_s});
         },
         Expected{wall(2019, 12, 31, 0, 15, 0), 9 * kHour, Source::exifOriginal, QDate(2019, 12, 31)}},
        {"JpegOriginalWithoutOffset", kPictureTools,
         [](const FileMaker &m) { return m.tagged(u"nooffset.jpg"_s, {u"-DateTimeOriginal=2012:03:04 05:06:07"_s}); },
         Expected{wall(2012, 3, 4, 5, 6, 7), std::nullopt, Source::exifOriginal, QDate(2012, 3, 4)}},
        {"JpegOnlyCreateDate", kPictureTools,
         [](const FileMaker &m) {
             // CreateDate is exiftool's name for the Exif digitized time, which has an offset
             // field of its own.
             return m.tagged(u"digitized.jpg"_s, {u"-CreateDate=2017:06:05 04:03:02"_s, u"-OffsetTimeDigitized=+05:30"_s});
         },
         Expected{wall(2017, 6, 5, 4, 3, 2), 5 * kHour + 30 * 60, Source::exifDigitized, QDate(2017, 6, 5)}},
        {"JpegUnsetOriginalFallsBackToCreateDate", kPictureTools,
         [](const FileMaker &m) {
             // The # makes exiftool write the value unconverted. An all-zero time means unset, so
             // it must not block the fallback to the create date.
             return m.tagged(u"unset.jpg"_s, {u"-DateTimeOriginal#=0000:00:00 00:00:00"_s,
                                              u"-CreateDate=2017:06:05 04:03:02"_s});
         },
         Expected{wall(2017, 6, 5, 4, 3, 2), std::nullopt, Source::exifDigitized, QDate(2017, 6, 5)}},
        {"JpegWithoutExif", {u"convert"_s}, [](const FileMaker &m) { return m.picture(u"plain.jpg"_s); }, std::nullopt},
        {"JpegYear1850", kPictureTools,
         [](const FileMaker &m) { return m.tagged(u"old.jpg"_s, {u"-DateTimeOriginal=1850:01:01 00:00:00"_s}); },
         std::nullopt},
        {"JpegAllZeroDate", kPictureTools,
         [](const FileMaker &m) { return m.tagged(u"zero.jpg"_s, {u"-DateTimeOriginal#=0000:00:00 00:00:00"_s}); },
         std::nullopt},
        {"JpegXmpDateCreated", kPictureTools,
         [](const FileMaker &m) {
             // Both properties are present with different years, which shows that the Photoshop
             // date wins over the XMP create date.
             return m.tagged(u"xmp.jpg"_s, {u"-XMP-photoshop:DateCreated=2018-07-08T09:10:11+02:00"_s,
                                            u"-XMP-xmp:CreateDate=2001-01-01T00:00:00Z"_s});
         },
         Expected{wall(2018, 7, 8, 9, 10, 11), 2 * kHour, Source::xmp, QDate(2018, 7, 8)}},
        {"JpegXmpCreateDateOnly", kPictureTools,
         [](const FileMaker &m) { return m.tagged(u"xmpcreate.jpg"_s, {u"-XMP-xmp:CreateDate=2016-02-03T04:05:06-03:00"_s}); },
         Expected{wall(2016, 2, 3, 4, 5, 6), -3 * kHour, Source::xmp, QDate(2016, 2, 3)}},
        {"JpegExifBeforeXmp", kPictureTools,
         [](const FileMaker &m) {
             // Exif wins over XMP, and the offset is not borrowed from the source that lost: the
             // XMP date has +02:00, yet the result has no offset.
             return m.tagged(u"both.jpg"_s, {u"-XMP-photoshop:DateCreated=2018-07-08T09:10:11+02:00"_s,
                                             u"-DateTimeOriginal=2021:10:03 23:30:00"_s});
         },
         Expected{wall(2021, 10, 3, 23, 30, 0), std::nullopt, Source::exifOriginal, QDate(2021, 10, 3)}},
        {"PngExifChunk", kPictureTools,
         [](const FileMaker &m) {
             return m.tagged(u"exif.png"_s, {u"-DateTimeOriginal=2015:05:05 05:05:05"_s, u"-OffsetTimeOriginal=+01:00"_s});
         },
         Expected{wall(2015, 5, 5, 5, 5, 5), kHour, Source::exifOriginal, QDate(2015, 5, 5)}},
        {"PngXmpOnly", kPictureTools,
         [](const FileMaker &m) {
             return m.tagged(u"shot.png"_s, {u"-XMP-photoshop:DateCreated=2023-11-12T23:59:58-08:00"_s});
         },
         Expected{wall(2023, 11, 12, 23, 59, 58), -8 * kHour, Source::xmp, QDate(2023, 11, 12)}},
        // A packet kept as written: attributes, and prefixes of the namespaces other than the usual ones.
        {"PngXmpAttributesWithOtherPrefixes", kPictureTools,
         [](const FileMaker &m) {
             // A property is identified by its namespace address, not by its prefix, so ps and xap
             // must work like photoshop and xmp. The create date is placed first to show that the
             // order of the attributes does not decide.
             m.written(u"attributes.xmp"_s,
                       "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                       "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                       "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                       "xmlns:ps='http://ns.adobe.com/photoshop/1.0/' xmlns:xap='http://ns.adobe.com/xap/1.0/' "
                       "xap:CreateDate='2010-01-01T00:00:00Z' ps:DateCreated='2022-02-22T22:22:22-08:00'/>"
                       "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
             // exiftool takes the packet's bytes from the file as they are, so the file has to be
             // written before this call.
             return m.tagged(u"attributes.png"_s, {u"-xmp<=attributes.xmp"_s});
         },
         Expected{wall(2022, 2, 22, 22, 22, 22), -8 * kHour, Source::xmp, QDate(2022, 2, 22)}},
        {"HeicFromJpegWithExif", kPictureTools + QStringList{u"heif-enc"_s},
         [](const FileMaker &m) {
             // The HEIC gets its metadata from the JPEG it is converted from, so the JPEG must be
             // tagged first.
             const QString jpeg = m.tagged(u"forheic.jpg"_s, {u"-DateTimeOriginal=2021:10:03 23:30:00"_s,
                                                              u"-OffsetTimeOriginal=-04:00"_s});
             return m.heicFrom(jpeg, u"exif.heic"_s);
         },
         Expected{wall(2021, 10, 3, 23, 30, 0), -4 * kHour, Source::exifOriginal, QDate(2021, 10, 3)}},
        {"HeicFromJpegWithXmpOnly", kPictureTools + QStringList{u"heif-enc"_s},
         [](const FileMaker &m) {
             const QString jpeg = m.tagged(u"xmpforheic.jpg"_s, {u"-XMP-photoshop:DateCreated=2018-07-08T09:10:11+02:00"_s});
             return m.heicFrom(jpeg, u"xmp.heic"_s);
         },
         Expected{wall(2018, 7, 8, 9, 10, 11), 2 * kHour, Source::xmp, QDate(2018, 7, 8)}},
        {"Tiff", kPictureTools,
         [](const FileMaker &m) {
             return m.tagged(u"scan.tif"_s, {u"-DateTimeOriginal=2019:01:02 03:04:05"_s, u"-OffsetTimeOriginal=-07:00"_s});
         },
         Expected{wall(2019, 1, 2, 3, 4, 5), -7 * kHour, Source::exifOriginal, QDate(2019, 1, 2)}},
        // A TIFF that exiftool itself reads as a DNG.
        {"Dng", kPictureTools,
         [](const FileMaker &m) {
             // The file is tagged under its TIFF name and then renamed. The new path has to be
             // returned, as the old one no longer exists.
             const QString tiff = m.tagged(u"raw.tif"_s, {u"-DNGVersion=1.4.0.0"_s, u"-CreateDate=2020:02:29 12:00:00"_s});
             QFile::rename(tiff, m.path(u"raw.dng"_s));
             return m.path(u"raw.dng"_s);
         },
         Expected{wall(2020, 2, 29, 12, 0, 0), std::nullopt, Source::exifDigitized, QDate(2020, 2, 29)}},
        {"MovWithAppleCreationDate", {u"ffmpeg"_s},
         [](const FileMaker &m) {
             // Without use_metadata_tags ffmpeg would not write the Apple key. Both times name the
             // same instant, 01:10 at +09:00 being 16:10 UTC the day before, so the offset and the
             // source show which one was used.
             return m.movie(u"phone.mov"_s, {u"-movflags"_s, u"use_metadata_tags"_s, u"-metadata"_s,
                                             u"creation_time=2020-05-06T16:10:00Z"_s, u"-metadata"_s,
                                             u"com.apple.quicktime.creationdate=2020-05-07T01:10:00+0900"_s});
         },
         Expected{wall(2020, 5, 7, 1, 10, 0), 9 * kHour, Source::quickTimeKeys, QDate(2020, 5, 7)}},
        // The computer's zone is UTC+9 here (see main): 16:10 UTC is the next day's 01:10.
        {"MovOnlyMovieHeader", {u"ffmpeg"_s},
         [](const FileMaker &m) { return m.movie(u"utc.mov"_s, {u"-metadata"_s, u"creation_time=2020-05-06T16:10:00Z"_s}); },
         Expected{wall(2020, 5, 6, 16, 10, 0), 0, Source::quickTimeMovieHeader, QDate(2020, 5, 7)}},
        {"Mp4IndexAfterData", {u"ffmpeg"_s},
         [](const FileMaker &m) { return m.movie(u"late.mp4"_s, {u"-metadata"_s, u"creation_time=2020-05-06T16:10:00Z"_s}); },
         Expected{wall(2020, 5, 6, 16, 10, 0), 0, Source::quickTimeMovieHeader, QDate(2020, 5, 7)}},
        {"Mp4IndexBeforeData", {u"ffmpeg"_s},
         [](const FileMaker &m) {
             // faststart moves the index in front of the media data, the opposite of ffmpeg's
             // usual layout in the row before.
             return m.movie(u"early.m4v"_s, {u"-movflags"_s, u"+faststart"_s, u"-metadata"_s,
                                             u"creation_time=2020-05-06T16:10:00Z"_s});
         },
         Expected{wall(2020, 5, 6, 16, 10, 0), 0, Source::quickTimeMovieHeader, QDate(2020, 5, 7)}},
        {"MovWithoutCreationTime", {u"ffmpeg"_s}, [](const FileMaker &m) { return m.movie(u"undated.mov"_s, {}); },
         std::nullopt},
        {"MovTruncatedBeforeItsIndex", {u"ffmpeg"_s},
         [](const FileMaker &m) {
             // ffmpeg puts the index at the end by default, so the first half of the file has the
             // media data but no movie header.
             const QString whole = m.movie(u"whole.mov"_s, {u"-metadata"_s, u"creation_time=2020-05-06T16:10:00Z"_s});
             return m.cut(whole, u"cut.mov"_s, 0.5);
         },
         std::nullopt},
        {"JpegTruncatedInsideItsExif", kPictureTools,
         [](const FileMaker &m) {
             // The cut leaves a file that starts as a JPEG but ends inside its Exif block; a
             // partly present block must yield no date.
             const QString whole = m.tagged(u"whole.jpg"_s, {u"-DateTimeOriginal=2021:10:03 23:30:00"_s});
             return m.cut(whole, u"cut.jpg"_s, 0.05);
         },
         std::nullopt},
        {"MovieHeaderIn64Bits", {},
         [](const FileMaker &m) { return m.written(u"wide.mov"_s, ftyp() + atom("moov", movieHeader(kMay2020, 1))); },
         Expected{wall(2020, 5, 6, 16, 10, 0), 0, Source::quickTimeMovieHeader, QDate(2020, 5, 7)}},
        // 2150-01-01 is past 32 bits of seconds since 1904.
        {"MovieHeaderYear2150", {},
         [](const FileMaker &m) {
             // The sum is 7,763,126,400, above the 32-bit limit of 4,294,967,295, so it needs the
             // version 1 header. The header is well formed and the year alone makes the reader
             // return nothing.
             return m.written(u"late.mov"_s, ftyp() + atom("moov", movieHeader(2082844800ull + 5680281600ull, 1)));
         },
         std::nullopt},
        {"MovieHeaderTimeBeyond64BitDates", {},
         [](const FileMaker &m) { return m.written(u"far.mov"_s, ftyp() + atom("moov", movieHeader(~0ull, 1))); },
         std::nullopt},
        {"AtomClaiming2To63Bytes", {},
         [](const FileMaker &m) {
             // 2 to the power of 63 is one more than the largest signed 64-bit number, so a
             // careless conversion would turn it negative. The intact movie header behind it must
             // not be found by searching on.
             return m.written(u"huge.mov"_s, ftyp() + atomClaiming("free", quint64(1) << 63)
                                                 + atom("moov", movieHeader(kMay2020)));
         },
         std::nullopt},
        {"AtomClaimingLessThanItsHeader", {},
         [](const FileMaker &m) { return m.written(u"tiny.mov"_s, ftyp() + atomClaiming("moov", 4) + movieHeader(kMay2020)); },
         std::nullopt},
        // A hostile key list is passed over and the header's time is still found.
        {"KeysEntryClaiming4GiB", {},
         [](const FileMaker &m) {
             // Four bytes of version and flags, the number of entries, then the size of the first
             // entry. The entry really takes 40 bytes: size, namespace and a 32-letter key.
             QByteArray keys(12, '\0');
             qToBigEndian(quint32(1), keys.data() + 4);
             qToBigEndian(quint32(0xffffffffu), keys.data() + 8);
             const QByteArray meta = atom("meta", atom("keys", keys + "mdtacom.apple.quicktime.creationdate"));
             // The key list comes before the movie header, so the reader has to get past it to
             // reach the time.
             return m.written(u"keys.mov"_s, ftyp() + atom("moov", meta + movieHeader(kMay2020)));
         },
         Expected{wall(2020, 5, 6, 16, 10, 0), 0, Source::quickTimeMovieHeader, QDate(2020, 5, 7)}},
        {"HandMadeMovieHeaderAfterData", {},
         [](const FileMaker &m) {
             // The reader gets to the index by stepping over the media data by its size: 20 bytes
             // of ftyp and 1008 of mdat put moov at byte 1028.
             return m.written(u"hand.mov"_s, ftyp() + atom("mdat", QByteArray(1000, 'x')) + atom("moov", movieHeader(kMay2020)));
         },
         Expected{wall(2020, 5, 6, 16, 10, 0), 0, Source::quickTimeMovieHeader, QDate(2020, 5, 7)}},
    };
    return table;
}

// Holds no state; it exists so that the test below can receive a Row as its parameter.
class CaptureDateOfFile : public testing::TestWithParam<Row>
{
};

TEST_P(CaptureDateOfFile, IsReadFromTheFilesOwnMetadata)
{
    const Row &row = GetParam();
    // A missing program skips the row instead of failing it. This comes before the file is made,
    // since the making would fail without the program.
    for (const QString &tool : row.tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/setup installs it)";
    // Rows get a folder each, so their file names cannot clash, and it is deleted with its
    // contents at the end of the test.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = row.make(FileMaker(folder.path()));
    // Stops if making the file recorded a failure. Otherwise a row that expects no date could go
    // on to read a file that was not made properly and seem to agree.
    ASSERT_FALSE(testing::Test::HasFailure()) << "the file could not be made";

    const std::optional<CaptureDate> date = readCaptureDate(file);
    if (!row.expected) {
        // The text after << is evaluated only when the check fails, which is when date has a
        // value, so the dereference is valid.
        EXPECT_FALSE(date.has_value()) << date->local.toString(Qt::ISODate).toStdString();
        return;
    }
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->local, row.expected->local) << date->local.toString(Qt::ISODate).toStdString();
    // QDateTime compares instants, so a local time for the same instant would pass the check
    // above. The time specification is therefore checked by itself.
    EXPECT_EQ(date->local.timeSpec(), Qt::UTC);
    EXPECT_EQ(date->offsetSeconds, row.expected->offsetSeconds);
    EXPECT_EQ(date->source, row.expected->source);
    EXPECT_EQ(folderDate(*date), row.expected->folder);
}

INSTANTIATE_TEST_SUITE_P(Files, CaptureDateOfFile, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// A movie index larger than the reader's bound, in a sparse file that really is that long, is not read (and
// its claimed size is not allocated).
TEST(CaptureDateOfMovie, IndexOf4GiBIsNotRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"long.mov"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Behind the 16-byte header stands a real movie header with a valid time, so a reader that did
    // go into this atom would return a date.
    const QByteArray start = ftyp() + atomClaiming("moov", quint64(4) << 30) + movieHeader(kMay2020);
    ASSERT_EQ(file.write(start), start.size());
    // Makes the stated size true: 20 bytes of ftyp plus exactly 4 GiB, a size that includes the
    // atom's own header. The atom is thus refused for its length and not for reaching past the end
    // of the file.
    ASSERT_TRUE(file.resize(qint64(ftyp().size()) + (qint64(4) << 30)));
    // Flushes the file before the reader opens it by its path.
    file.close();

    EXPECT_FALSE(readCaptureDate(path).has_value());
}

TEST(CaptureDateOfFile, NoneForAMissingFileOrALink)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_FALSE(readCaptureDate(folder.filePath(u"missing.mov"_s)).has_value());

    const QString movie = FileMaker(folder.path()).written(u"real.mov"_s, ftyp() + atom("moov", movieHeader(kMay2020)));
    // The movie itself has a date, so when the link gives none, the link is the reason.
    ASSERT_TRUE(readCaptureDate(movie).has_value());
    ASSERT_TRUE(QFile::link(movie, folder.filePath(u"link.mov"_s)));
    EXPECT_FALSE(readCaptureDate(folder.filePath(u"link.mov"_s)).has_value());
}

// A movie that keeps only UTC is shown at the offset of a still taken with it, when there is one.
TEST(FolderDate, MovieHeaderTimeFollowsTheStillsOffset)
{
    // 16:10 UTC is 12:10 on 6 May at -04:00 but 01:10 on 7 May at +09:00, so the offset passed in
    // decides the day.
    const CaptureDate utcOnly{wall(2020, 5, 6, 16, 10, 0), 0, Source::quickTimeMovieHeader};
    EXPECT_EQ(folderDate(utcOnly, -4 * kHour), QDate(2020, 5, 6));
    EXPECT_EQ(folderDate(utcOnly, 9 * kHour), QDate(2020, 5, 7));
    EXPECT_EQ(folderDate(utcOnly), QDate(2020, 5, 7)); // this computer: UTC+9

    // A wall clock as written is never moved, by the still's offset or by this computer's zone.
    const CaptureDate written{wall(2021, 10, 3, 23, 30, 0), -4 * kHour, Source::exifOriginal};
    EXPECT_EQ(folderDate(written, 9 * kHour), QDate(2021, 10, 3));
    // The Apple key holds a written clock time too: moving it to -04:00 would give 12:10 on 6 May,
    // but the day stays 7 May.
    const CaptureDate key{wall(2020, 5, 7, 1, 10, 0), 9 * kHour, Source::quickTimeKeys};
    EXPECT_EQ(folderDate(key, -4 * kHour), QDate(2020, 5, 7));
}

struct TextRow
{
    QByteArrayView text;
    std::optional<QDateTime> local;
    // Defaults to none, so rows without an offset can leave it out.
    std::optional<int> offsetSeconds = std::nullopt;
};

// Zero bytes and spaces at the end are ignored, other trailing text is not. Years from 1900 to
// 2100 are accepted, both included. The row with zero bytes passes its length, 19 characters plus
// 2, because a view of a plain literal ends at the first zero.
TEST(WrittenTime, ExifFields)
{
    const std::vector<TextRow> table{
        {"2021:10:03 23:30:00", wall(2021, 10, 3, 23, 30, 0)},
        {QByteArrayView("2021:10:03 23:30:00\0\0", 21), wall(2021, 10, 3, 23, 30, 0)},
        {"2021:10:03 23:30:00   ", wall(2021, 10, 3, 23, 30, 0)},
        {"1900:01:01 00:00:00", wall(1900, 1, 1, 0, 0, 0)},
        {"2100:12:31 23:59:59", wall(2100, 12, 31, 23, 59, 59)},
        {"1899:12:31 23:59:59", std::nullopt},
        {"2101:01:01 00:00:00", std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt},
        {"    :  :     :  :  ", std::nullopt},
        {"2021:02:30 10:00:00", std::nullopt},
        {"2021:10:03 24:00:00", std::nullopt},
        {"2021:10:03", std::nullopt},
        {"2021-10-03T23:30:00", std::nullopt},
        {"2021:10:03 23:30:00x", std::nullopt},
        {"", std::nullopt},
    };
    for (const TextRow &row : table)
        EXPECT_EQ(tarvane::app::exifDateTime(row.text), row.local) << row.text.toByteArray().toStdString();
}

// A sign is required, the minutes stay below 60 and the limit is 14 hours exactly: +14:00 passes
// and +14:01 does not. -00:00 is a real offset of 0, not a missing one.
TEST(WrittenTime, ExifOffsets)
{
    const std::vector<std::pair<const char *, std::optional<int>>> table{
        {"+09:00", 9 * kHour}, {"-04:00", -4 * kHour}, {"+05:45", 5 * kHour + 45 * 60}, {"+14:00", 14 * kHour},
        {"-00:00", 0},         {"+14:01", std::nullopt}, {"+09:60", std::nullopt},      {"   :  ", std::nullopt},
        {"09:00", std::nullopt}, {"", std::nullopt},
    };
    for (const auto &[text, offset] : table)
        EXPECT_EQ(tarvane::app::exifOffset(text), offset) << text;
}

// The offset may be written with or without its colon but needs its minutes, so +09 is refused. A
// fraction of a second is checked and then dropped: .123 is accepted, a bare dot is not. A date
// alone means midnight, while a date with just an hour is refused.
TEST(WrittenTime, IsoDates)
{
    const std::vector<TextRow> table{
        {"2020-05-07T01:10:00+0900", wall(2020, 5, 7, 1, 10, 0), 9 * kHour},
        {"2020-05-07T01:10:00+09:00", wall(2020, 5, 7, 1, 10, 0), 9 * kHour},
        {"2020-05-07T01:10:00-0330", wall(2020, 5, 7, 1, 10, 0), -(3 * kHour + 30 * 60)},
        {"2020-05-07T01:10:00Z", wall(2020, 5, 7, 1, 10, 0), 0},
        {"2020-05-07T01:10:00.123+09:00", wall(2020, 5, 7, 1, 10, 0), 9 * kHour},
        {"2020-05-07T01:10", wall(2020, 5, 7, 1, 10, 0)},
        {"2020-05-07", wall(2020, 5, 7, 0, 0, 0)},
        {" 2020-05-07T01:10:00 ", wall(2020, 5, 7, 1, 10, 0)},
        {"2020-05", std::nullopt},
        {"2020-05-07T01", std::nullopt},
        {"2020-05-07T01:10:00.+09:00", std::nullopt},
        {"2020-05-07T01:10:00+09", std::nullopt},
        {"2020-05-07T01:10:00+15:00", std::nullopt},
        {"1850-05-07T01:10:00Z", std::nullopt},
        {"2020-13-07T01:10:00Z", std::nullopt},
        {"2020:05:07 01:10:00", std::nullopt},
    };
    for (const TextRow &row : table) {
        const std::optional<tarvane::app::WrittenTime> parsed = tarvane::app::isoDateTime(row.text);
        // Ends the test when one side has a value and the other does not, because the lines below
        // dereference row.local on the strength of parsed.
        ASSERT_EQ(parsed.has_value(), row.local.has_value()) << row.text.toByteArray().toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->local, *row.local) << row.text.toByteArray().toStdString();
            EXPECT_EQ(parsed->offsetSeconds, row.offsetSeconds) << row.text.toByteArray().toStdString();
        }
    }
}

// The computer's zone is set far from UTC, so a date that went through it by mistake shows.
class FarFromUtc : public testing::Environment
{
public:
    // Runs once before the tests. In the TZ notation the sign is reversed, so JST-9 lies nine
    // hours east of UTC, and tzset makes the C library take up the change.
    void SetUp() override
    {
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
};

// Registered while globals are initialized, before the tests start. GoogleTest takes ownership of
// the object and deletes it, so nothing here may do so.
const testing::Environment *const kFarFromUtc = testing::AddGlobalTestEnvironment(new FarFromUtc);

} // namespace
