#include "app/models/log_entry.h"

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace {

// 2024-03-15 09:30:12 local, plus the given sub-second part.
LocalTimestamp at(microseconds subsecond)
{
    return local_days{year{2024} / March / 15} + hours{9} + minutes{30} + seconds{12} + subsecond;
}

} // namespace

TEST(LogEntryTest, timeColumnShowsMicrosecondsOnlyWhenNotZero)
{
    struct Case {
        microseconds subsecond;
        const char16_t *expected;
    };
    const Case cases[] = {
        {microseconds{0}, u"2024-03-15T09:30:12.000"},
        {microseconds{345000}, u"2024-03-15T09:30:12.345"},
        {microseconds{345678}, u"2024-03-15T09:30:12.345678"},
        {microseconds{1}, u"2024-03-15T09:30:12.000001"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isoLocalText(at(c.subsecond)), QString::fromUtf16(c.expected));
}

TEST(LogEntryTest, csvQuotesEveryFieldAndDoublesInnerQuotes)
{
    const LogEntry renamed({.time = at(microseconds{7000}),
                            .source = u"IMG_\"1\",x.HEIC"_s,
                            .target = u"/dest/2024/IMG_\"1\",x (1).HEIC"_s,
                            .renamedFrom = u"IMG_\"1\",x.HEIC"_s,
                            .outcome = LogOutcome::renamed,
                            .detail = u"kept on device (copy-only mode)"_s});
    EXPECT_EQ(renamed.toCsv(),
              uR"csv("2024-03-15T09:30:12.007","IMG_""1"",x.HEIC","/dest/2024/IMG_""1"",x (1).HEIC","IMG_""1"",x.HEIC","renamed","kept on device (copy-only mode)")csv"_s);

    const LogEntry failed({.time = at(microseconds{0}),
                           .source = u"IMG_0002.MOV"_s,
                           .outcome = LogOutcome::failed,
                           .detail = u"copy failed: device gone"_s});
    EXPECT_EQ(failed.toCsv(), uR"csv("2024-03-15T09:30:12.000","IMG_0002.MOV","","","failed","copy failed: device gone")csv"_s)
        << "absent target and renamed_from are two empty quoted fields";
    EXPECT_EQ(LogEntry::csvHeader(), u"time,source,target,renamed_from,outcome,detail"_s);
}

TEST(LogEntryTest, displayLine)
{
    const LogEntry moved({.source = u"IMG_0001.HEIC"_s,
                          .target = u"/d/IMG_0001.HEIC"_s,
                          .outcome = LogOutcome::moved,
                          .detail = u"deleted from device"_s});
    EXPECT_EQ(moved.toDisplayLine(), u"moved: IMG_0001.HEIC - deleted from device"_s);

    const LogEntry renamed({.source = u"IMG_0001.HEIC"_s,
                            .target = u"/d/IMG_0001 (1).HEIC"_s,
                            .renamedFrom = u"IMG_0001.HEIC"_s,
                            .outcome = LogOutcome::renamed,
                            .detail = u"kept on device (group incomplete)"_s});
    EXPECT_EQ(renamed.toDisplayLine(), u"renamed: IMG_0001.HEIC (renamed from IMG_0001.HEIC) - kept on device (group incomplete)"_s);
}

TEST(LogEntryTest, outcomeNamesAreTheFileVocabulary)
{
    QStringList names;
    for (const LogOutcome outcome : LogOutcome::values())
        names << outcome.name();
    EXPECT_EQ(names, QStringList({u"moved"_s, u"copiedOnly"_s, u"alreadyPresent"_s, u"renamed"_s, u"failed"_s, u"converted"_s,
                                  u"notConverted"_s, u"note"_s}));
}

TEST(LogEntryTest, timestampsRoundTripThroughLocalDateTime)
{
    const QDateTime local(QDate(2023, 12, 31), QTime(23, 59, 58, 250), Qt::LocalTime);
    const LocalTimestamp stamp = toLocalTimestamp(local);
    EXPECT_EQ(isoLocalText(stamp), u"2023-12-31T23:59:58.250"_s);
    EXPECT_EQ(toQDateTime(stamp), local);
    EXPECT_EQ(toQDateTime(stamp + microseconds{999}), local) << "below the millisecond is dropped";
}
