// The read-ahead of a run's copies: one device read at a time, in order, ahead of a slow consumer, within a
// unit in move mode, and nothing of a dropped or stopped queue left behind.
#include "app/services/transfer/copy_queue.h"

#include "tests/support/async_test.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

using namespace tarvane::app;
using namespace tarvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Position = CopyQueue::Position;

namespace {

QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

MediaItem item(const QString &name)
{
    return MediaItem(MediaItem::Fields{.objectId = name, .name = name, .parentPath = u"/DCIM"_s, .size = 1000});
}

// units[u] holds `sizes[u]` items named "u.i".
std::vector<MediaUnit> unitsOf(const std::vector<int> &sizes)
{
    std::vector<MediaUnit> units;
    for (std::size_t u = 0; u < sizes.size(); ++u) {
        std::vector<MediaItem> extras;
        for (int i = 1; i < sizes[u]; ++i)
            extras.push_back(item(u"%1.%2"_s.arg(u).arg(i)));
        units.emplace_back(item(u"%1.0"_s.arg(u)), std::nullopt, std::move(extras));
    }
    return units;
}

// A host that records every copy asked for, runs them one at a time in the order asked, as the real host does,
// and counts how many were asked for at once.
struct Device {
    std::set<QString> failing;
    std::set<QString> unread; // found at the destination: the run neither takes nor wants them
    std::vector<QString> started;
    std::vector<QString> discarded;
    int asked = 0;
    int mostAsked = 0;
    bool copying = false;
    std::size_t taken = 0;
    std::size_t mostAhead = 0; // copies asked for beyond the one taken last
    std::vector<std::size_t> unitTakenWhenStarted;
    std::size_t unitTaken = 0;

    QCoro::Task<StagedFile> stage(MediaItem media)
    {
        started.push_back(media.name());
        unitTakenWhenStarted.push_back(unitTaken);
        mostAhead = std::max(mostAhead, started.size() - taken);
        mostAsked = std::max(mostAsked, ++asked);
        while (copying)
            co_await pause(1ms);
        copying = true;
        co_await pause(2ms);
        copying = false;
        --asked;
        if (failing.contains(media.name()))
            throw std::runtime_error("copy failed");
        co_return StagedFile{.stagingName = media.name() + u".partial"_s, .length = 1000, .fileName = media.name(), .sourceDigest = {}};
    }

    CopyQueue queueFor(const std::vector<MediaUnit> &units, bool acrossUnits)
    {
        return CopyQueue(
            units, acrossUnits, [this](const MediaItem &media) { return stage(media); },
            [this](const StagedFile &staged) -> QCoro::Task<> {
                discarded.push_back(staged.fileName);
                co_return;
            },
            [] { return true; },
            [this, &units](Position at) { return !unread.contains(units[at.unit].items()[at.item].name()); });
    }
};

// Takes every file in order, slower than the device, as hashing a large copy is; the names it got, or
// "failed" for a file whose copy failed (its unit is then left early, as a run does).
QCoro::Task<std::vector<QString>> takeAll(CopyQueue &queue, Device &device, const std::vector<MediaUnit> &units)
{
    std::vector<QString> got;
    for (std::size_t u = 0; u < units.size(); ++u) {
        device.unitTaken = u;
        for (std::size_t i = 0; i < units[u].items().size(); ++i) {
            if (device.unread.contains(units[u].items()[i].name()))
                continue;
            std::optional<StagedFile> staged;
            try {
                staged = co_await queue.take(Position{.unit = u, .item = i});
            } catch (const std::runtime_error &) {
            }
            ++device.taken;
            got.push_back(staged ? staged->fileName : u"failed"_s);
            if (!staged) {
                co_await queue.dropUnit(u);
                break;
            }
            co_await pause(40ms); // the test's event loop turns about every 10 ms
        }
    }
    co_await queue.stop();
    co_return got;
}

TEST(CopyQueueTest, ReadsAheadOfASlowConsumerInOrderTwoCopiesAskedAtATime)
{
    Device device;
    const auto units = unitsOf({2, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    CopyQueue queue = device.queueFor(units, true);
    const std::vector<QString> got = await(takeAll(queue, device, units));

    std::vector<QString> all;
    for (const MediaUnit &unit : units)
        for (const MediaItem &media : unit.items())
            all.push_back(media.name());
    EXPECT_EQ(got, all);
    EXPECT_EQ(device.started, all) << "every file asked for once, in order";
    EXPECT_EQ(device.mostAsked, CopyQueue::kCopiesAsked);
    EXPECT_GT(device.mostAhead, 2u) << "the device keeps reading while the consumer is busy";
    EXPECT_LE(device.mostAhead, CopyQueue::kMaxFilesAhead + CopyQueue::kCopiesAsked);
    EXPECT_TRUE(device.discarded.empty());
}

TEST(CopyQueueTest, FilesNotReadAreNeverAskedForAndReadingAheadGoesPastThem)
{
    Device device;
    // Whole units and single files not read, at the start, in the middle and at the end.
    device.unread = {u"0.0"_s, u"0.1"_s, u"1.0"_s, u"2.1"_s, u"4.0"_s, u"5.0"_s, u"6.0"_s, u"7.0"_s, u"9.0"_s};
    const auto units = unitsOf({2, 1, 3, 1, 1, 1, 1, 1, 1, 1});
    CopyQueue queue = device.queueFor(units, true);
    const std::vector<QString> got = await(takeAll(queue, device, units));

    const std::vector<QString> read{u"2.0"_s, u"2.2"_s, u"3.0"_s, u"8.0"_s};
    EXPECT_EQ(got, read);
    EXPECT_EQ(device.started, read) << "only the files read are asked for, once, in order";
    EXPECT_GE(device.mostAhead, 2u) << "reading ahead passes over the files not read";
    EXPECT_TRUE(device.discarded.empty());
}

TEST(CopyQueueTest, InMoveModeReadsOnlyWithinTheUnitBeingTaken)
{
    Device device;
    const auto units = unitsOf({3, 2, 1, 3});
    CopyQueue queue = device.queueFor(units, false);
    await(takeAll(queue, device, units));

    ASSERT_EQ(device.started.size(), 9u);
    for (std::size_t n = 0; n < device.started.size(); ++n)
        EXPECT_EQ(device.started[n].section(u'.', 0, 0).toULongLong(), device.unitTakenWhenStarted[n])
            << device.started[n].toStdString() << " was read before its unit was taken";
}

TEST(CopyQueueTest, AFailedCopyLeavesItsUnitAndDiscardsWhatWasReadOfIt)
{
    Device device;
    device.failing = {u"1.1"_s};
    const auto units = unitsOf({1, 5, 2});
    CopyQueue queue = device.queueFor(units, true);
    const std::vector<QString> got = await(takeAll(queue, device, units));

    EXPECT_EQ(got, (std::vector<QString>{u"0.0"_s, u"1.0"_s, u"failed"_s, u"2.0"_s, u"2.1"_s}));
    // After the failure at most the copy already asked for is read of its unit, and it is removed again.
    EXPECT_FALSE(std::ranges::count(device.started, u"1.3"_s)) << "reading ahead stops at a failed copy";
    const auto readOfTheUnitLater = std::ranges::count(device.started, u"1.2"_s);
    EXPECT_EQ(device.discarded.size(), static_cast<std::size_t>(readOfTheUnitLater));
    EXPECT_EQ(device.asked, 0);
}

TEST(CopyQueueTest, StoppingDiscardsEveryCopyReadAhead)
{
    Device device;
    const auto units = unitsOf({1, 1, 1, 1, 1});
    CopyQueue queue = device.queueFor(units, true);
    const auto takeOneThenStop = [&]() -> QCoro::Task<> {
        co_await queue.take(Position{.unit = 0, .item = 0});
        co_await pause(30ms); // the device reads on meanwhile
        co_await queue.stop();
    };
    await(takeOneThenStop());
    EXPECT_GT(device.started.size(), 1u);
    EXPECT_EQ(device.discarded.size(), device.started.size() - 1) << "every copy but the one taken is removed";
    EXPECT_EQ(device.asked, 0);
}

} // namespace
