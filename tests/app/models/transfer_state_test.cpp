#include "app/models/transfer_rate.h"
#include "app/models/transfer_state.h"

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;

namespace {

LogEntry entry(const QString &source)
{
    return LogEntry({.source = source, .outcome = LogOutcome::copiedOnly, .detail = u"kept on device (copy-only mode)"_s});
}

QStringList sources(const TransferState &state)
{
    QStringList names;
    for (const LogEntry &e : state.log())
        names << e.source();
    return names;
}

} // namespace

TEST(TransferStateTest, overallProgressLimitsIndexAndFileProgressBeforeDividing)
{
    struct Case {
        std::int64_t total;
        std::int64_t index;
        double fileProgress;
        double expected;
    };
    const Case cases[] = {
        {0, 5, 0.7, 0.0},      // no units: always 0
        {4, 2, 0.5, 0.375},    // (1 + 0.5) / 4
        {4, 0, 0.0, 0.0},      // before the first unit
        {4, 4, 1.0, 1.0},      // end of a complete run
        {4, 3, 0.0, 0.5},      // unit 3 just started: two units done
        {4, 9, 0.5, 1.125},    // index far beyond total: d limited to total
        {4, 2, 1.7, 0.5},      // fileProgress above 1
        {4, 2, -0.3, 0.25},    // fileProgress below 0
        {4, 99, 99.0, 1.25},   // never above (total + 1) / total
    };
    for (const Case &c : cases) {
        const TransferState state({.total = c.total, .index = c.index, .fileProgress = c.fileProgress});
        EXPECT_DOUBLE_EQ(state.overallProgress(), c.expected)
            << "total " << c.total << " index " << c.index << " fileProgress " << c.fileProgress;
    }
}

TEST(TransferStateTest, copyWithChangesOnlyWhatIsGiven)
{
    const TransferState start({.phase = TransferPhase::copying,
                               .total = 7,
                               .index = 2,
                               .currentFile = u"IMG_0001.HEIC"_s,
                               .copied = 3,
                               .copyOnly = true,
                               .message = u"notice"_s,
                               .logPath = u"/dest/transfer-log.csv"_s});

    EXPECT_EQ(start.copyWith({}), start) << "no parameter: equal field by field, total and copyOnly included";

    const TransferState next = start.copyWith({.phase = TransferPhase::done, .fileProgress = 1.0, .failed = 1});
    EXPECT_EQ(next.phase(), TransferPhase::done);
    EXPECT_EQ(next.fileProgress(), 1.0);
    EXPECT_EQ(next.failed(), 1);
    EXPECT_EQ(next.total(), 7);
    EXPECT_TRUE(next.copyOnly());
    EXPECT_EQ(next.copied(), 3);
    EXPECT_EQ(next.currentFile(), u"IMG_0001.HEIC"_s);

    // None keeps a text: a message, file or log path once set is never cleared by copyWith.
    const TransferState kept = start.copyWith({.currentFile = std::nullopt, .message = std::nullopt, .logPath = std::nullopt});
    EXPECT_EQ(kept.message(), u"notice"_s);
    EXPECT_EQ(kept.currentFile(), u"IMG_0001.HEIC"_s);
    EXPECT_EQ(kept.logPath(), u"/dest/transfer-log.csv"_s);
}

TEST(TransferStateTest, initialAndPreparingStates)
{
    const TransferState initial = TransferState::initial();
    EXPECT_EQ(initial.phase(), TransferPhase::idle);
    EXPECT_EQ(initial.fields(), TransferState::Fields{});
    EXPECT_FALSE(initial.copyOnly());
    EXPECT_TRUE(initial.log().empty());

    for (const bool copyOnly : {true, false}) {
        const TransferState preparing = TransferState::preparing(copyOnly);
        EXPECT_EQ(preparing.phase(), TransferPhase::preparing);
        EXPECT_EQ(preparing.copyOnly(), copyOnly);
        EXPECT_EQ(preparing.copyWith({.phase = TransferPhase::idle}), copyOnly ? TransferState({.copyOnly = true}) : initial);
    }
}

TEST(TransferStateTest, appendingALogEntryLeavesEveryEarlierStateUnchanged)
{
    const TransferState s0 = TransferState::starting(3, true);
    const TransferState s1 = s0.withLogEntry(entry(u"a"_s));
    const TransferState s2 = s1.withLogEntry(entry(u"b"_s));
    // A branch from an older state must not see, nor disturb, the newer entries.
    const TransferState branch = s1.withLogEntry(entry(u"x"_s));
    const TransferState s3 = s2.withLogEntry(entry(u"c"_s));

    EXPECT_EQ(sources(s0), QStringList());
    EXPECT_EQ(sources(s1), QStringList({u"a"_s}));
    EXPECT_EQ(sources(s2), QStringList({u"a"_s, u"b"_s}));
    EXPECT_EQ(sources(branch), QStringList({u"a"_s, u"x"_s}));
    EXPECT_EQ(sources(s3), QStringList({u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(s3.log().back().source(), u"c"_s);

    // The log also travels through copyWith, as the engine hands over a list it built.
    const TransferState viaCopy = s0.copyWith({.log = s2.log()});
    EXPECT_EQ(viaCopy.log(), s2.log());
    EXPECT_NE(s1, s2);
    EXPECT_EQ(s2, s1.withLogEntry(entry(u"b"_s))) << "equal entries in separate stores compare equal";
}

TEST(TransferStateTest, phaseNamesAndGroups)
{
    EXPECT_EQ(TransferPhase(TransferPhase::disconnected).toString(), u"TransferPhase.disconnected"_s);
    QStringList running;
    QStringList ends;
    for (const TransferPhase phase : TransferPhase::values()) {
        if (phase.isRunning())
            running << phase.name();
        if (phase.isEnd())
            ends << phase.name();
    }
    EXPECT_EQ(running, QStringList({u"preparing"_s, u"copying"_s}));
    EXPECT_EQ(ends, QStringList({u"done"_s, u"cancelled"_s, u"disconnected"_s, u"error"_s}));
}

TEST(TransferRateTest, speedIsThatOfTheLastSecondsTimeLeftWaitsForItToSettleAndTheEndFreezesTheClock)
{
    using namespace std::chrono;
    steady_clock::time_point now{};
    TransferRate rate([&now] { return now; });
    const auto copied = [&](milliseconds at, std::int64_t bytes) {
        now = steady_clock::time_point(at);
        rate.update(TransferState({.phase = TransferPhase::copying, .totalBytes = 100'000'000, .bytesDone = bytes}));
    };
    rate.start();
    // One second of listing the device, then 1 MB/s.
    for (int s = 1; s <= 3; ++s)
        copied(seconds(s), (s - 1) * 1'000'000);
    EXPECT_EQ(rate.bytesPerSecond(), std::nullopt) << "two seconds of copying are too few to trust";
    EXPECT_EQ(rate.timeLeft(), std::nullopt);
    for (int s = 4; s <= 10; ++s)
        copied(seconds(s), (s - 1) * 1'000'000);
    ASSERT_TRUE(rate.bytesPerSecond().has_value());
    EXPECT_NEAR(*rate.bytesPerSecond(), 1'000'000.0, 1.0);
    EXPECT_EQ(rate.timeLeft(), seconds(91)); // 91 MB left at 1 MB/s

    // Five times faster from second 10: the last seconds count, not the whole run.
    for (int tenth = 101; tenth <= 160; ++tenth)
        copied(milliseconds(tenth * 100), 9'000'000 + (tenth - 100) * 500'000);
    EXPECT_NEAR(*rate.bytesPerSecond(), 5'000'000.0, 1.0);
    EXPECT_EQ(rate.timeLeft(), seconds(12)); // 61 MB left at 5 MB/s, rounded

    // The end freezes the elapsed time; the average spans the copying only (15 s for 39 MB).
    now = steady_clock::time_point(seconds(16));
    rate.update(TransferState({.phase = TransferPhase::done, .totalBytes = 100'000'000, .bytesDone = 39'000'000}));
    now = steady_clock::time_point(seconds(60));
    EXPECT_EQ(rate.elapsed(), milliseconds(16'000));
    EXPECT_NEAR(rate.averageBytesPerSecond(), 39'000'000.0 / 15.0, 1.0);
}

TEST(TransferRateTest, filesFoundWithoutBeingReadAreDoneButAddNoSpeed)
{
    using namespace std::chrono;
    steady_clock::time_point now{};
    TransferRate rate([&now] { return now; });
    const auto at = [&](seconds when, TransferPhase phase, std::int64_t done, std::int64_t unread) {
        now = steady_clock::time_point(when);
        rate.update(TransferState({.phase = phase, .totalBytes = 100'000'000, .bytesDone = done, .bytesUnread = unread}));
    };
    rate.start();
    // 1 MB/s read, while 50 MB already at the destination pass in an instant at second 5.
    for (int s = 0; s <= 10; ++s)
        at(seconds(s), TransferPhase::copying, s * 1'000'000 + (s >= 5 ? 50'000'000 : 0), s >= 5 ? 50'000'000 : 0);
    EXPECT_NEAR(*rate.bytesPerSecond(), 1'000'000.0, 1.0);
    EXPECT_EQ(rate.timeLeft(), seconds(40)); // 40 MB left to read at 1 MB/s
    at(seconds(10), TransferPhase::done, 60'000'000, 50'000'000);
    EXPECT_NEAR(rate.averageBytesPerSecond(), 1'000'000.0, 1.0);
}
