// The pictures of the transfer screen and the summary come from the copies the run placed: a phone whose previews
// were never fetched (and whose originals are gone after a move) still shows every photo.
#include "app/services/preview_cache.h"
#include "app/views/elements/group_list_card.h"
#include "app/views/elements/group_list_model.h"
#include "app/views/elements/picture_tile.h"
#include "app/views/elements/progress_panel.h"
#include "app/views/main_view.h"
#include "app/views/summary_view.h"
#include "app/views/transfer_view.h"
#include "tests/app/views/view_test_support.h"
#include "tools/sample_device/sample_heic.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QListView>

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using test::PhoneFile;

const QColor kRed(220, 40, 40);
const QColor kBlue(40, 60, 220);

QImage filled(const QColor &colour, QSize size = {96, 64})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::string heicOf(const QColor &colour)
{
    return sample::encodeHeic({.pixels = filled(colour)}).toStdString();
}

std::string jpegOf(const QColor &colour)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    filled(colour).save(&buffer, "JPEG", 95);
    return bytes.toStdString();
}

// A device that is asked for previews but has none: what it was asked for is noted.
void serveNoPreviews(TransferController &controller, const std::shared_ptr<QStringList> &asked)
{
    PreviewCache &previews = controller.previews();
    previews.setSource(previews.source(), [asked](QString objectId) -> QCoro::Task<std::optional<DevicePreview>> {
        asked->append(objectId);
        co_return std::nullopt;
    });
}

TEST(PlacedPicturesTest, transferScreenAndSummaryShowPicturesMadeFromThePlacedCopies)
{
    test::ViewRig rig;
    MainView main{*rig.controller};
    // A live photo whose movie waits on the phone, so its photo is placed while the movie is the current file.
    rig.servePhone({{"IMG_0001.HEIC", heicOf(kRed)}, {"IMG_0001.MOV", "movie", {.holdCopy = true}},
                    {"IMG_0002.JPG", jpegOf(kBlue)}, {"IMG_0003.MOV", "another movie"}});
    rig.searchWithDestination(false);
    auto asked = std::make_shared<QStringList>();
    serveNoPreviews(*rig.controller, asked);
    main.show();

    auto transfer = rig.controller->startTransfer();
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->state().currentFile() == u"IMG_0001.MOV"_s; }));
    main.showLatest();
    const PictureTile &tile = *main.transferView()->progressPanel()->picture();
    ASSERT_TRUE(test::waitUntil([&] { return !tile.picture().isNull(); })) << "the live photo's own picture, beside its movie";
    EXPECT_TRUE(test::drawsColor(const_cast<PictureTile &>(tile), kRed));
    rig.host.releaseHeldCopies();
    await(std::move(transfer));
    ASSERT_EQ(rig.controller->state().phase(), TransferPhase::done);
    ASSERT_EQ(main.currentWidget(), main.summaryView());
    EXPECT_FALSE(rig.host.hasObject("o1")) << "moved: the phone no longer has the original";

    const GroupListModel &model = *main.summaryView()->groupList()->model();
    ASSERT_EQ(model.rowCount(), 3);
    auto pictureOf = [&](const QString &name) {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row).data(GroupListModel::NameRole).toString() == name)
                return model.index(row).data(Qt::DecorationRole).value<QImage>();
        }
        return QImage();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !pictureOf(u"IMG_0002.JPG"_s).isNull(); }));
    EXPECT_FALSE(pictureOf(u"IMG_0001.HEIC"_s).isNull());
    EXPECT_TRUE(pictureOf(u"IMG_0003.MOV"_s).isNull()) << "a movie keeps its tile";
    QListView &list = *main.summaryView()->groupList()->view();
    EXPECT_TRUE(test::drawsColor(*list.viewport(), kRed));
    EXPECT_TRUE(test::drawsColor(*list.viewport(), kBlue));
    EXPECT_FALSE(asked->contains(u"o1"_s));
    EXPECT_FALSE(asked->contains(u"o3"_s));
    rig.finishBackgroundWork();
}

// Only a few pictures are kept: one forgotten is made again from its copy when it is wanted, never asked of the
// device; a copy no picture can be made from leaves the object to the device's preview.
TEST(PlacedPicturesTest, aForgottenPictureIsMadeAgainFromItsCopyAndABrokenCopyFallsBackToTheDevice)
{
    QTemporaryDir folder;
    auto write = [&](const QString &name, const std::string &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return file.fileName();
    };
    QThreadPool pool;
    // Room for the first picture (800 x 600 kept at 320 x 240) and not the second as well.
    const qint64 room = 320 * 240 * 4 + 10'000;
    PreviewCache cache(&pool, room);
    auto asked = std::make_shared<QStringList>();
    cache.setSource(u"phone"_s, [asked](QString objectId) -> QCoro::Task<std::optional<DevicePreview>> {
        asked->append(objectId);
        co_return std::nullopt;
    });
    cache.setPaused(true); // as during a run
    const QImage big = filled(kRed, {800, 600});
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    cache.placed(u"a"_s, write(u"a.png"_s, png.toStdString()));
    cache.placed(u"b"_s, write(u"b.heic"_s, heicOf(kBlue)));
    cache.placed(u"c"_s, write(u"c.jpg"_s, "not a picture"));
    cache.placed(u"d"_s, write(u"d.mov"_s, "a movie"));
    ASSERT_TRUE(test::waitUntil([&] { return cache.localUnderWay() == 0 && cache.state(u"b"_s) != PreviewCache::State::asked
                                             && cache.state(u"a"_s) != PreviewCache::State::asked; }));
    EXPECT_LE(cache.bytesKept(), room);
    const int kept = (cache.state(u"a"_s) == PreviewCache::State::picture) + (cache.state(u"b"_s) == PreviewCache::State::picture);
    EXPECT_EQ(kept, 1) << "the bound forgets one";
    EXPECT_EQ(cache.state(u"c"_s), PreviewCache::State::unknown);
    EXPECT_EQ(cache.state(u"d"_s), PreviewCache::State::unknown);

    cache.setPaused(false);
    for (const auto &[id, colour] : {std::pair{u"a"_s, kRed}, std::pair{u"b"_s, kBlue}, std::pair{u"a"_s, kRed}}) {
        cache.want({id});
        ASSERT_TRUE(test::waitUntil([&] { return cache.state(id) == PreviewCache::State::picture; })) << id.toStdString();
        const QImage picture = cache.picture(id);
        EXPECT_LE(std::max(picture.width(), picture.height()), PreviewCache::kMaxSide);
        const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        EXPECT_LT(std::abs(middle.red() - colour.red()) + std::abs(middle.blue() - colour.blue()), 40) << id.toStdString();
    }
    cache.want({u"c"_s, u"d"_s});
    ASSERT_TRUE(test::waitUntil([&] { return asked->size() == 2; }));
    EXPECT_EQ(*asked, (QStringList{u"c"_s, u"d"_s})) << "only those without a picture from their copy";
}

// A run makes a picture for each photo it places, for the moment the transfer screen shows it: a hundred thousand
// of them must not stay. Beyond the newest few, only those a screen wants now are kept; the rest are made again
// from their copies when wanted.
TEST(PlacedPicturesTest, picturesMadeFromCopiesStayOnlyWhileWantedBeyondTheNewestFew)
{
    QTemporaryDir folder;
    QThreadPool pool;
    PreviewCache cache(&pool);
    cache.setSource(u"phone"_s, [](QString) -> QCoro::Task<std::optional<DevicePreview>> { co_return std::nullopt; });
    cache.setPaused(true); // as during a run
    cache.want({u"p0"_s}); // on screen before the run placed it
    const int placedCount = PreviewCache::kMaxIdleCopyPictures + 8;
    const std::string jpeg = jpegOf(kBlue);
    for (int i = 0; i < placedCount; ++i) {
        const QString id = u"p"_s + QString::number(i);
        QFile file(folder.filePath(id + u".jpg"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg.data(), static_cast<qint64>(jpeg.size()));
        file.close();
        cache.placed(id, file.fileName());
        ASSERT_TRUE(test::waitUntil([&] { return cache.state(id) == PreviewCache::State::picture; })) << id.toStdString();
    }
    const auto kept = [&] {
        QStringList ids;
        for (int i = 0; i < placedCount; ++i) {
            const QString id = u"p"_s + QString::number(i);
            if (cache.state(id) == PreviewCache::State::picture)
                ids << id;
        }
        return ids;
    };
    QStringList expected{u"p0"_s};
    for (int i = placedCount - PreviewCache::kMaxIdleCopyPictures; i < placedCount; ++i)
        expected << u"p"_s + QString::number(i);
    EXPECT_EQ(kept(), expected) << "the wanted one and the newest";

    // Once another is wanted instead, the one no longer wanted is the oldest idle one, and goes.
    cache.setPaused(false);
    cache.want({u"p1"_s});
    ASSERT_TRUE(test::waitUntil([&] { return cache.state(u"p1"_s) == PreviewCache::State::picture; }));
    expected.replace(0, u"p1"_s);
    EXPECT_EQ(kept(), expected);
    EXPECT_FALSE(cache.picture(u"p1"_s).isNull());
}

// The program ends with the picture cache still in place: a picture being made from a copy then is finished
// before the toolkit goes (its image readers go with it), and none is started after.
TEST(PlacedPicturesTest, endingFinishesThePictureBeingMadeAndStartsNoOther)
{
    QTemporaryDir folder;
    const auto write = [&](const QString &name, const QImage &image) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    // Large enough that decoding it outlasts a look at the event queue.
    const QString large = write(u"large.png"_s, filled(kRed, {4000, 3000}));
    const QString small = write(u"small.png"_s, filled(kBlue));
    QThreadPool pool;
    PreviewCache cache(&pool);
    cache.setSource(u"phone"_s, [](QString) -> QCoro::Task<std::optional<DevicePreview>> { co_return std::nullopt; });
    cache.placed(u"a"_s, large);
    ASSERT_EQ(cache.localUnderWay(), 1);
    cache.finishMaking();
    QCoreApplication::processEvents();
    EXPECT_EQ(cache.state(u"a"_s), PreviewCache::State::picture) << "made before the end returned";
    cache.placed(u"b"_s, small);
    EXPECT_EQ(cache.localUnderWay(), 0);
    EXPECT_NE(cache.state(u"b"_s), PreviewCache::State::asked);
}

// A run without a display shows its screens to no one: no picture is made from a copy, none asked of the phone
// (whose bridge would still be decoding one as the program ends).
TEST(PlacedPicturesTest, anUnseenCacheMakesAndAsksNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"a.png"_s);
    ASSERT_TRUE(filled(kRed).save(path, "PNG"));
    QThreadPool pool;
    PreviewCache cache(&pool);
    auto asked = std::make_shared<QStringList>();
    cache.setSource(u"phone"_s, [asked](QString objectId) -> QCoro::Task<std::optional<DevicePreview>> {
        asked->append(objectId);
        co_return std::nullopt;
    });
    cache.setUnseen();
    cache.placed(u"a"_s, path);
    cache.want({u"a"_s, u"b"_s});
    EXPECT_EQ(cache.localUnderWay(), 0);
    EXPECT_EQ(cache.underWay(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked->isEmpty());
    EXPECT_EQ(cache.state(u"a"_s), PreviewCache::State::unknown);
    EXPECT_EQ(cache.state(u"b"_s), PreviewCache::State::unknown);
}

} // namespace
} // namespace tarvane::app
