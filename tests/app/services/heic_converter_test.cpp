#include "app/services/destination/destination.h"
#include "app/services/heic_converter.h"

#include "tools/sample_device/sample_heic.h"
#include "tools/sample_device/sample_images.h"

#include "support/async_test.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>

#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <cmath>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using tarvane::app::HeicConverter;
using tarvane::app::JpgCopy;
using tarvane::app::Destination;
using tarvane::app::FileTarget;
using tarvane::sample::GpsPosition;
using tarvane::sample::HeicPicture;
using tarvane::test::await;

namespace {

// The payloads of a JPG's APPn segments up to its first scan, by marker (0xE1 EXIF, 0xE2 ICC).
std::multimap<int, QByteArray> appSegments(const QByteArray &jpg)
{
    std::multimap<int, QByteArray> segments;
    for (qsizetype at = 2; at + 4 <= jpg.size() && uchar(jpg[at]) == 0xFF;) {
        const int marker = uchar(jpg[at + 1]);
        const qsizetype length = qFromBigEndian<quint16>(jpg.constData() + at + 2);
        if (marker == 0xDA)
            break;
        if (marker >= 0xE0 && marker <= 0xEF)
            segments.emplace(marker, jpg.mid(at + 4, length - 2));
        at += 2 + length;
    }
    return segments;
}

// The ICC profile as its APP2 chunks carry it, in order (each chunk: "ICC_PROFILE\0", index, count, bytes).
QByteArray iccOf(const QByteArray &jpg)
{
    std::map<int, QByteArray> chunks;
    const auto segments = appSegments(jpg);
    const auto [first, last] = segments.equal_range(0xE2);
    for (auto it = first; it != last; ++it)
        if (it->second.startsWith(QByteArray("ICC_PROFILE\0", 12)))
            chunks[uchar(it->second[12])] = it->second.mid(14);
    QByteArray profile;
    for (const auto &[index, chunk] : chunks)
        profile += chunk;
    return profile;
}

struct Exif {
    int orientation = 0;
    QString taken;
    bool hasGps = false;
};

Exif exifOf(const QByteArray &jpg)
{
    Exif exif;
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(
        exif_data_new_from_data(reinterpret_cast<const unsigned char *>(jpg.constData()), unsigned(jpg.size())),
        &exif_data_unref);
    if (!data)
        return exif;
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    if (ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION))
        exif.orientation = exif_get_short(entry->data, order);
    if (ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL))
        exif.taken = QString::fromLatin1(reinterpret_cast<const char *>(entry->data));
    exif.hasGps = exif_content_get_entry(data->ifd[EXIF_IFD_GPS], ExifTag(EXIF_TAG_GPS_LATITUDE))
               && exif_content_get_entry(data->ifd[EXIF_IFD_GPS], ExifTag(EXIF_TAG_GPS_LONGITUDE));
    return exif;
}

double psnr(const QImage &actual, const QImage &expected)
{
    const QImage a = actual.convertToFormat(QImage::Format_RGB888);
    const QImage b = expected.convertToFormat(QImage::Format_RGB888);
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 3; ++x) {
            const double difference = double(a.constScanLine(y)[x]) - double(b.constScanLine(y)[x]);
            squares += difference * difference;
        }
    const double meanSquare = squares / (double(a.width()) * a.height() * 3);
    return 10 * std::log10(255.0 * 255.0 / std::max(meanSquare, 1e-9));
}

// Colours halfway to grey: inside both gamuts, so turning them into sRGB clips nothing and any two correct
// conversions agree.
QImage withinSrgb(const QImage &image)
{
    QImage muted = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < muted.height(); ++y) {
        uchar *row = muted.scanLine(y);
        for (int x = 0; x < muted.width(); ++x) {
            const int grey = (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3;
            for (int channel = 0; channel < 3; ++channel)
                row[3 * x + channel] = uchar((row[3 * x + channel] + grey) / 2);
        }
    }
    return muted;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HeicConverterTest : public ::testing::Test
{
protected:
    HeicConverterTest() { m_pool.setMaxThreadCount(2); }
    ~HeicConverterTest() override { await(m_destination->close()); }

    // The picture as a run placed it, directly in the destination.
    FileTarget write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(m_root.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        file.write(bytes);
        return {.folder = {}, .name = name};
    }
    QString pathOf(const FileTarget &target) const { return m_root.filePath(target.name); }

    // What is in the destination besides the run's staging folder, which must be empty.
    QStringList folderEntries() const
    {
        EXPECT_TRUE(QDir(m_root.filePath(u".tarvane_staging"_s)).isEmpty());
        QStringList entries = QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        entries.removeAll(u".tarvane_staging"_s);
        return entries;
    }

    QTemporaryDir m_root;
    QThreadPool m_pool;
    std::unique_ptr<Destination> m_destination = await(Destination::open(m_root.path(), u"0000abcd"_s, &m_pool));
    HeicConverter m_converter{*m_destination, &m_pool};
};

enum class Colour { unstated, p3Profile, p3Numbers };

struct PictureCase {
    const char *name;
    QSize stored;          // the pixels as the file stores them
    int orientation;       // the turn a viewer applies to them
    Colour colour;
    bool datedAndPlaced;
    bool damaged;
};

// Every kind of picture a phone hands over: the JPG opens, stands upright at the size a viewer shows, carries
// the picture's pixels, EXIF (orientation reset, date and place kept) and colour profile; a damaged file gives
// a conversion failure and is left as it was.
TEST_F(HeicConverterTest, convertsEveryKindOfPictureFaithfully)
{
    const PictureCase cases[] = {
        {"plain", {480, 360}, 1, Colour::unstated, false, false},
        // libheif stores a size that its coder cannot hold whole as a grid of tiles, as phones store every photo.
        {"grid", {483, 357}, 1, Colour::unstated, false, false},
        {"rotated", {480, 360}, 6, Colour::unstated, false, false},
        {"p3", {480, 360}, 1, Colour::p3Profile, false, false},
        // Without a profile to embed, the pixels are turned into sRGB.
        {"p3ByNumbers", {480, 360}, 1, Colour::p3Numbers, false, false},
        {"datedAndPlaced", {480, 360}, 1, Colour::unstated, true, false},
        {"damaged", {480, 360}, 1, Colour::unstated, false, true},
    };
    for (const PictureCase &row : cases) {
        SCOPED_TRACE(row.name);
        QImage upright = tarvane::sample::drawPhoto(7, u"Lake"_s, 160000)
                             .scaled(row.orientation == 6 ? row.stored.transposed() : row.stored);
        if (row.colour == Colour::p3Numbers)
            upright = withinSrgb(upright);
        HeicPicture picture;
        picture.pixels = row.orientation == 6 ? upright.transformed(QTransform().rotate(-90)) : upright;
        picture.orientation = row.orientation;
        picture.quality = 96; // the fixture's own loss stays small beside the conversion's
        picture.displayP3 = row.colour == Colour::p3Profile;
        picture.displayP3AsNumbers = row.colour == Colour::p3Numbers;
        if (row.datedAndPlaced) {
            picture.taken = QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30));
            picture.position = GpsPosition{47.3769, 8.5417};
        }
        QByteArray heic = tarvane::sample::encodeHeic(picture);
        if (QByteArray(row.name) == "grid") {
            ASSERT_TRUE(heic.contains("grid")) << "the fixture is meant to be a tiled picture";
        }
        if (row.damaged)
            heic.truncate(heic.size() * 3 / 5);
        const FileTarget heicFile = write(QString::fromLatin1(row.name) + u".HEIC"_s, heic);
        const QString heicPath = pathOf(heicFile);

        const JpgCopy copy = await(m_converter.convert(heicFile));

        if (row.damaged) {
            EXPECT_EQ(copy.outcome(), JpgCopy::Outcome::failed);
            EXPECT_FALSE(copy.problem().isEmpty());
            EXPECT_EQ(readAll(heicPath), heic);
            EXPECT_FALSE(QFile::exists(m_root.filePath(u"damaged.JPG"_s)));
            continue;
        }
        ASSERT_EQ(copy.outcome(), JpgCopy::Outcome::written) << copy.problem().toStdString();
        EXPECT_EQ(copy.path(), m_root.filePath(QString::fromLatin1(row.name) + u".JPG"_s));
        EXPECT_EQ(copy.relativePath(), QString::fromLatin1(row.name) + u".JPG"_s);
        const QByteArray jpg = readAll(copy.path());
        QBuffer buffer;
        buffer.setData(jpg);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(false);
        const QImage decoded = reader.read();
        ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(decoded.size(), upright.size());
        QImage expected = upright;
        if (row.colour == Colour::p3Numbers) {
            expected.setColorSpace(QColorSpace::DisplayP3);
            expected.convertToColorSpace(QColorSpace::SRgb);
        }
        EXPECT_GE(psnr(decoded, expected), 35.0);

        const Exif exif = exifOf(jpg);
        EXPECT_EQ(exif.orientation, 1);
        EXPECT_EQ(exif.taken, row.datedAndPlaced ? u"2024:05:01 10:15:30"_s : QString());
        EXPECT_EQ(exif.hasGps, row.datedAndPlaced);
        const QByteArray icc = iccOf(jpg);
        EXPECT_FALSE(icc.isEmpty());
        if (row.colour == Colour::p3Profile) {
            EXPECT_EQ(icc, tarvane::sample::displayP3Profile());
        } else {
            EXPECT_EQ(QColorSpace::fromIccProfile(icc), QColorSpace(QColorSpace::SRgb));
        }
    }
    // Nothing half-written stays behind.
    for (const QString &entry : folderEntries())
        EXPECT_FALSE(entry.startsWith(u'.')) << entry.toStdString();
}

TEST_F(HeicConverterTest, jpgTakesTheModificationTimeOfItsPicture)
{
    const FileTarget heic = write(u"IMG_0001.HEIC"_s, tarvane::sample::encodeHeic({.pixels = tarvane::sample::drawPhoto(1, {}, 9000)}));
    const QDateTime taken(QDate(2021, 7, 4), QTime(18, 30, 5), Qt::UTC);
    {
        QFile file(pathOf(heic));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(taken, QFileDevice::FileModificationTime));
    }
    const JpgCopy copy = await(m_converter.convert(heic));
    ASSERT_EQ(copy.outcome(), JpgCopy::Outcome::written);
    EXPECT_EQ(QFileInfo(copy.path()).lastModified().toUTC(), taken);
}

// A name taken by another file gives the JPG a free name; a JPG made from the same picture before, under its name or
// a free name after it, is kept as is and no copy of it is made.
TEST_F(HeicConverterTest, takenNameGetsAFreeNameAndAnEarlierCopyIsKept)
{
    const FileTarget heic = write(u"IMG_0002.HEIC"_s, tarvane::sample::encodeHeic({.pixels = tarvane::sample::drawPhoto(2, {}, 9000)}));
    write(u"IMG_0002.JPG"_s, "someone else's picture");

    const JpgCopy first = await(m_converter.convert(heic));
    ASSERT_EQ(first.outcome(), JpgCopy::Outcome::written);
    EXPECT_EQ(first.path(), m_root.filePath(u"IMG_0002_1.JPG"_s));
    EXPECT_EQ(readAll(m_root.filePath(u"IMG_0002.JPG"_s)), "someone else's picture");

    const JpgCopy again = await(m_converter.convert(heic));
    EXPECT_EQ(again.outcome(), JpgCopy::Outcome::alreadyPresent);
    EXPECT_EQ(again.path(), m_root.filePath(u"IMG_0002_1.JPG"_s));
    EXPECT_EQ(again.sha256(), first.sha256());
    EXPECT_EQ(folderEntries(), (QStringList{u"IMG_0002.HEIC"_s, u"IMG_0002.JPG"_s, u"IMG_0002_1.JPG"_s}));
}

// What a conversion killed under an earlier version left beside its HEIC is removed by the first conversion into that
// folder; a file that only looks like it stays.
TEST_F(HeicConverterTest, leftoversOfKilledConversionsAreRemoved)
{
    write(u".IMG_0009.JPG.1f2e3d4c.tarvane-part"_s, "half a jpg");
    write(u".IMG_0009.JPG.tarvane-part"_s, "not ours");
    write(u"IMG_0009.JPG.1f2e3d4c.tarvane-part"_s, "not ours either");
    const FileTarget heic = write(u"IMG_0010.HEIC"_s, tarvane::sample::encodeHeic({.pixels = tarvane::sample::drawPhoto(5, {}, 9000)}));
    ASSERT_EQ(await(m_converter.convert(heic)).outcome(), JpgCopy::Outcome::written);
    EXPECT_EQ(folderEntries(), (QStringList{u".IMG_0009.JPG.tarvane-part"_s, u"IMG_0009.JPG.1f2e3d4c.tarvane-part"_s,
                                            u"IMG_0010.HEIC"_s, u"IMG_0010.JPG"_s}));
}

// Cancelling ends every conversion still waiting for a worker, and leaves no JPG, whole or partial.
TEST_F(HeicConverterTest, cancelStopsPendingConversionsAndLeavesNothing)
{
    m_pool.setMaxThreadCount(1);
    const QByteArray heic = tarvane::sample::encodeHeic({.pixels = tarvane::sample::drawPhoto(3, {}, 40000)});
    std::vector<QCoro::Task<JpgCopy>> conversions;
    for (int index = 0; index < 6; ++index)
        conversions.push_back(m_converter.convert(write(u"IMG_%1.HEIC"_s.arg(index), heic)));
    m_converter.cancel();
    int cancelled = 0;
    for (auto &conversion : conversions) {
        const JpgCopy copy = await(std::move(conversion));
        EXPECT_NE(copy.outcome(), JpgCopy::Outcome::failed) << copy.problem().toStdString();
        if (copy.outcome() == JpgCopy::Outcome::cancelled)
            ++cancelled;
    }
    EXPECT_GE(cancelled, 5);
    for (const QString &entry : folderEntries())
        EXPECT_TRUE(entry.endsWith(u".HEIC"_s) || (cancelled == 5 && entry == u"IMG_0.JPG"_s)) << entry.toStdString();
}

} // namespace
