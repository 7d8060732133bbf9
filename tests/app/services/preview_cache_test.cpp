// The preview cache over the real messenger and codec: only what is wanted is asked for, a few at a time, never
// while paused, within its bound, and replies of a device that is no longer the source are dropped.
#include "app/services/preview_cache.h"
#include "app/services/wpd_channel.h"
#include "support/async_test.h"
#include "tests/app/support/fake_wpd_host.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <deque>

using namespace tarvane;
using namespace tarvane::app;
using namespace Qt::StringLiterals;
using engine::EncodableBytes;
using engine::EncodableMap;
using test::await;
using test::FakeWpdHost;
using test::waitUntil;

namespace {

// Encodes a picture of one colour in memory. The tests look only at the size that comes back, so
// the lossy encoding doesn't matter to them.
EncodableBytes jpeg(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "JPEG"));
    return EncodableBytes(bytes.begin(), bytes.end());
}

// A device whose previews are answered only when the test says so, so that what is under way can be seen.
struct HeldPreviews {
    // The handler keeps a pointer to this object, so the object must stay where it is for as long
    // as the host can deliver calls.
    explicit HeldPreviews(FakeWpdHost &host)
    {
        host.handle("getPreview", [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            const auto &arguments = std::get<EncodableMap>(call.arguments);
            asked.push_back(QString::fromStdString(std::get<std::string>(arguments.at("objectId"))));
            // Holding on to the result without calling it is what keeps the request open: the
            // cache goes on counting it as under way until answer() takes it out.
            waiting.push_back(std::move(result));
        });
    }

    // Answers the oldest request under way: a picture of this size, "none", or an error.
    void answer(int width = 400, int height = 300)
    {
        // Needs at least one open request, since front() of an empty deque is undefined; the tests
        // therefore wait on `waiting` before they answer. A width of 0 sends "none" and a negative
        // one an error, and the height counts for neither.
        std::unique_ptr<engine::MethodResult> result = std::move(waiting.front());
        waiting.pop_front();
        if (width == 0)
            result->success(EncodableMap{{"status", "none"}});
        else if (width < 0)
            result->error("device_error", "The device stopped answering.");
        else
            result->success(EncodableMap{{"status", "ok"}, {"picture", jpeg(width, height)}, {"format", "jpeg"},
                                         {"width", std::int64_t(width)}, {"height", std::int64_t(height)}});
    }

    // Never shortened, so it shows the order of the requests and would show a repeated one;
    // `waiting` holds just those still open.
    std::vector<QString> asked;
    std::deque<std::unique_ptr<engine::MethodResult>> waiting;
};

class PreviewCacheTest : public ::testing::Test
{
protected:
    // The device id is copied into the function handed over, so a request goes to the device it
    // was made for even after the cache has been given another source.
    void useSource(PreviewCache &cache, const QString &deviceId)
    {
        cache.setSource(deviceId, [this, deviceId](QString objectId) { return channel.preview(deviceId, std::move(objectId)); });
    }

    // Members are built in the order they are declared: the link has to come first because the
    // host and the channel each take an end of it, and the host before the device that registers a
    // handler with it.
    engine::MessengerLink link;
    FakeWpdHost host{link.hostEnd()};
    WpdChannel channel{link.appEnd()};
    HeldPreviews device{host};
};

} // namespace

TEST_F(PreviewCacheTest, asksOnlyForWhatIsWantedAFewAtATimeAndKeepsWhatArrives)
{
    PreviewCache cache(QThreadPool::globalInstance());
    useSource(cache, u"dev-1"_s);
    std::vector<QString> arrived;
    QObject::connect(&cache, &PreviewCache::arrived, [&](const QString &id) { arrived.push_back(id); });

    cache.want({u"o1"_s, u"o2"_s, u"o3"_s, u"o4"_s});
    // Two slots, so o1 and o2 are sent while o3 and o4 are still only wanted.
    ASSERT_TRUE(waitUntil([&] { return device.waiting.size() == PreviewCache::kAtATime; }));
    EXPECT_EQ(cache.state(u"o1"_s), PreviewCache::State::asked);
    // The screen scrolled: o4 and o5 are wanted now; o2 is under way already and is not asked again.
    cache.want({u"o5"_s, u"o4"_s, u"o2"_s});
    device.answer(800, 600); // o1: larger than a tile needs
    device.answer(0, 0);     // o2: the device has none
    // Both earlier requests have left the queue by now, so the two seen here are new ones: o5
    // before o4, in the order of the latest want().
    ASSERT_TRUE(waitUntil([&] { return device.waiting.size() == PreviewCache::kAtATime; }));
    device.answer(-1);       // o5: the device could not be asked
    device.answer(200, 150); // o4
    // Four, not two: arrived is also emitted for o2 and o5, which end without a picture, so a
    // listener learns that the wait is over.
    ASSERT_TRUE(waitUntil([&] { return arrived.size() == 4; }));

    EXPECT_EQ(device.asked, (std::vector<QString>{u"o1"_s, u"o2"_s, u"o5"_s, u"o4"_s})) << "o3 is no longer wanted";
    // 800 x 600 shrinks by 0.4 to 320 x 240, keeping its proportions.
    EXPECT_EQ(cache.picture(u"o1"_s).size(), QSize(320, 240)) << "scaled to what a tile needs";
    EXPECT_EQ(cache.state(u"o2"_s), PreviewCache::State::none);
    EXPECT_EQ(cache.state(u"o5"_s), PreviewCache::State::none);
    EXPECT_EQ(cache.picture(u"o4"_s).size(), QSize(200, 150)) << "small enough as it is";
    EXPECT_EQ(cache.state(u"o3"_s), PreviewCache::State::unknown);

    // What is known is not asked again.
    cache.want({u"o1"_s, u"o2"_s, u"o4"_s, u"o5"_s});
    // Gives a request sent by mistake the chance to reach the host before the count is taken. o5
    // is in the list too, so a failed request is not repeated just because its picture is wanted
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(device.asked.size(), 4u);
}

TEST_F(PreviewCacheTest, pausingLetsTheRequestsUnderWayFinishAndAsksNoMoreUntilResumed)
{
    PreviewCache cache(QThreadPool::globalInstance());
    useSource(cache, u"dev-1"_s);
    cache.want({u"o1"_s, u"o2"_s, u"o3"_s});
    ASSERT_TRUE(waitUntil([&] { return device.waiting.size() == 2; }));

    auto settled = std::make_shared<bool>(false);
    // The lambda captures nothing and takes what it needs as parameters: those are copied into the
    // coroutine's frame, whereas captures would die with the temporary lambda at the end of this
    // statement, while the coroutine is still suspended.
    auto settling = [](PreviewCache &paused, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await paused.pauseAndSettle();
        *done = true;
    }(cache, settled);
    // Frees a slot that would go to o3 if the cache were not paused.
    device.answer();
    QCoreApplication::processEvents();
    EXPECT_FALSE(*settled) << "one request is still under way";
    device.answer();
    ASSERT_TRUE(waitUntil([&] { return *settled; }));
    EXPECT_EQ(cache.underWay(), 0);
    EXPECT_EQ(device.asked.size(), 2u) << "nothing is asked while paused";

    cache.setPaused(false);
    // o3 is sent without a second want(): what was wanted before the pause is still remembered.
    ASSERT_TRUE(waitUntil([&] { return device.waiting.size() == 1; }));
    EXPECT_EQ(device.asked.back(), u"o3"_s);
    device.answer();
}

TEST_F(PreviewCacheTest, keepsWithinItsBoundTheLeastRecentlyShownGoingFirst)
{
    // Room for two 100 x 100 pictures.
    PreviewCache cache(QThreadPool::globalInstance(), 2 * 100 * 100 * 4);
    useSource(cache, u"dev-1"_s);
    // Each picture takes 100 x 100 x 4 = 40,000 bytes, so o1 and o2 fill the bound of 80,000
    // exactly and o3 fits only once one of them has gone. Waiting for each picture before wanting
    // the next fixes the order they arrive in.
    for (const QString &id : {u"o1"_s, u"o2"_s, u"o3"_s}) {
        cache.want({id});
        ASSERT_TRUE(waitUntil([&] { return !device.waiting.empty(); }));
        device.answer(100, 100);
        ASSERT_TRUE(waitUntil([&] { return cache.state(id) == PreviewCache::State::picture; }));
        if (id == u"o2"_s) {
            // Reading o1 through picture() is itself the use that moves it ahead of o2; without
            // this call o1 would be the one to go.
            EXPECT_FALSE(cache.picture(u"o1"_s).isNull()) << "o1 shown again: o2 is now the least recently shown";
        }
    }
    EXPECT_EQ(cache.state(u"o2"_s), PreviewCache::State::unknown) << "forgotten; asked again when wanted";
    EXPECT_FALSE(cache.picture(u"o1"_s).isNull());
    EXPECT_FALSE(cache.picture(u"o3"_s).isNull());
    EXPECT_LE(cache.bytesKept(), 2 * 100 * 100 * 4);
}

TEST_F(PreviewCacheTest, anotherDeviceForgetsEverythingAndTheOldOnesLateRepliesAreDropped)
{
    PreviewCache cache(QThreadPool::globalInstance());
    useSource(cache, u"dev-1"_s);
    cache.want({u"o1"_s, u"o2"_s});
    ASSERT_TRUE(waitUntil([&] { return device.waiting.size() == 2; }));
    device.answer();
    ASSERT_TRUE(waitUntil([&] { return cache.state(u"o1"_s) == PreviewCache::State::picture; }));

    useSource(cache, u"dev-2"_s);
    EXPECT_EQ(cache.state(u"o1"_s), PreviewCache::State::unknown);
    device.answer(); // dev-1's o2, late
    ASSERT_TRUE(waitUntil([&] { return cache.underWay() == 0; }));
    // Both devices use the id o2, so keeping the late reply would show one device's picture for
    // the other's file.
    EXPECT_EQ(cache.state(u"o2"_s), PreviewCache::State::unknown);

    cache.want({u"o2"_s});
    ASSERT_TRUE(waitUntil([&] { return device.waiting.size() == 1; }));
    EXPECT_EQ(host.calls().back().method, "getPreview");
    // The request carries the new device's id, so it went through the function given with the
    // second source.
    EXPECT_EQ(std::get<std::string>(std::get<EncodableMap>(host.calls().back().arguments).at("id")), "dev-2");
    device.answer();
    ASSERT_TRUE(waitUntil([&] { return cache.state(u"o2"_s) == PreviewCache::State::picture; }));
}

// The larger view's full picture: the device's file copied whole into a private folder and decoded to the side
// asked for, the copy removed at once; the destination's copy preferred; nothing copied that is no photo, is over
// the bound, or while a run has the device.
TEST_F(PreviewCacheTest, aFullPictureIsReadWholeOnlyWhenItMayBeAndItsCopyIsRemoved)
{
    const EncodableBytes photo = jpeg(1600, 1200);
    std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
    // All of these hold the same valid JPEG, so "video" and "raw" can be turned down only by their
    // names and "huge" only by the size passed in. "placed" is not on the device at all: its
    // picture has to come from the folder.
    for (const char *id : {"photo", "paused", "video", "huge", "raw"})
        objects[id] = {.bytes = std::string(photo.begin(), photo.end())};
    host.serveDevice(FakeWpdHost::iPhone(), std::move(objects), 1 << 20);
    QTemporaryDir folder;
    const QString placed = folder.filePath(u"IMG_0009.JPG"_s);
    {
        // The inner scope closes the file, which writes out what is still buffered, before the
        // cache is told of it.
        QFile file(placed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(photo.data()), static_cast<qint64>(photo.size()));
    }
    PreviewCache cache(QThreadPool::globalInstance());
    std::vector<QString> copiedInto;
    cache.setSource(
        u"dev-1"_s, [this](QString objectId) { return channel.preview(u"dev-1"_s, std::move(objectId)); },
        [this, &copiedInto](QString objectId, QString tempPath) -> QCoro::Task<bool> {
            // Keeps the path the cache chose, so that it can be checked at the end that the copy
            // is gone.
            copiedInto.push_back(tempPath);
            // Named before it is awaited: g++ 12 destroys temporaries of a co_await expression twice.
            QCoro::Task<CopyResult> copying = channel.copyObject(u"dev-1"_s, std::move(objectId), std::move(tempPath));
            const CopyResult copied = co_await std::move(copying);
            co_return copied.outcome == ObjectOutcome::ok;
        });
    cache.placed(u"placed"_s, placed);
    // The placed file is handled in the background; waiting here keeps that work from overlapping
    // the cases below.
    ASSERT_TRUE(waitUntil([&] { return cache.localUnderWay() == 0; }));

    const struct {
        const char *id;
        QString name;
        qint64 size;
        bool paused;
        PreviewCache::Large outcome;
        bool copied;
    } cases[] = {
        {"photo", u"IMG_0001.JPG"_s, 200'000, false, PreviewCache::Large::picture, true},
        {"placed", u"IMG_0009.JPG"_s, 200'000, false, PreviewCache::Large::picture, false},
        {"video", u"IMG_0002.MOV"_s, 200'000, false, PreviewCache::Large::unavailable, false},
        {"raw", u"IMG_0003.DNG"_s, 200'000, false, PreviewCache::Large::unavailable, false},
        {"huge", u"IMG_0004.HEIC"_s, PreviewCache::kMaxWholeBytes + 1, false, PreviewCache::Large::unavailable, false},
        {"paused", u"IMG_0005.JPG"_s, 200'000, true, PreviewCache::Large::picture, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        // The host's count runs on through all the cases, so each one compares it with its own
        // starting value.
        const int copiesBefore = host.callCount("copyObject");
        // Set before the picture is asked for; the other way round the copy could start before the
        // pause takes hold.
        cache.setPaused(c.paused);
        cache.wantLarge(id, c.name, c.size, 800);
        if (c.paused) {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            // A paused request stays at reading rather than turning unavailable, and it goes ahead
            // on resuming without being asked for again.
            EXPECT_EQ(cache.largeState(id), PreviewCache::Large::reading);
            EXPECT_EQ(host.callCount("copyObject"), copiesBefore) << "nothing is read while a run has the device";
            cache.setPaused(false);
        }
        ASSERT_TRUE(waitUntil([&] { return cache.largeState(id) != PreviewCache::Large::reading; }));
        EXPECT_EQ(cache.largeState(id), c.outcome);
        EXPECT_EQ(host.callCount("copyObject") - copiesBefore, c.copied ? 1 : 0);
        if (c.outcome == PreviewCache::Large::picture) {
            // 1600 x 1200 brought down to a longer side of 800 gives 800 x 600.
            EXPECT_EQ(cache.largePicture(id).size(), QSize(800, 600)) << "decoded to the side asked for";
        }
    }
    // The two are "photo" and "paused". The count is checked first because the loop below would
    // pass without testing anything if no path had been recorded.
    ASSERT_EQ(copiedInto.size(), 2u);
    for (const QString &path : copiedInto) {
        EXPECT_FALSE(QFileInfo::exists(path)) << "the copy made only to be shown is removed";
        EXPECT_TRUE(path.endsWith(u".jpg"_s)) << path.toStdString();
        EXPECT_FALSE(path.contains(u"IMG_"_s)) << "the device's name makes no path";
    }
    EXPECT_TRUE(QFileInfo::exists(placed)) << "the destination's copy is only read";
}
