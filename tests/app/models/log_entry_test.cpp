/*
 * Pins the texts made from a log entry: the time column, the quoted CSV row and the sentence shown
 * on screen. The cases build entries by hand and compare whole strings, so a change of a comma or
 * a space fails here. The CSV keeps outcome names and raw details, while the display line puts the
 * same fields into words. The last case goes one level up: it appends rows to a log, groups them
 * and reads the summary line of each group.
 */
#include "app/models/log_entry.h"
#include "app/models/log_groups.h"

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace {

// 2024-03-15 09:30:12 local, plus the given sub-second part.
LocalTimestamp at(microseconds subsecond)
{
    // The sum starts from local_days, so no time zone enters the value and the expected texts hold
    // wherever the test runs.
    return local_days{year{2024} / March / 15} + hours{9} + minutes{30} + seconds{12} + subsecond;
}

} // namespace

// The fraction has three digits while the microseconds are a whole number of milliseconds, and six
// digits otherwise: 345000 gives .345, 345678 gives .345678. Zero still shows as .000, and a
// single microsecond is padded to .000001.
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

// The name holds both a quote and a comma. Inside the quoted field each quote is doubled and the
// comma stays as it is, so IMG_"1",x.HEIC becomes "IMG_""1"",x.HEIC" and still reads as one
// column.
TEST(LogEntryTest, csvQuotesEveryFieldAndDoublesInnerQuotes)
{
    // 7000 microseconds are 7 milliseconds, which the row must pad to .007.
    const LogEntry renamed({.time = at(microseconds{7000}),
                            .source = u"IMG_\"1\",x.HEIC"_s,
                            .target = u"/dest/2024/IMG_\"1\",x (1).HEIC"_s,
                            .renamedFrom = u"IMG_\"1\",x.HEIC"_s,
                            .outcome = LogOutcome::renamed,
                            .detail = u"kept on device (copy-only mode)"_s});
    EXPECT_EQ(renamed.toCsv(),
              uR"csv("2024-03-15T09:30:12.007","IMG_""1"",x.HEIC","/dest/2024/IMG_""1"",x (1).HEIC","IMG_""1"",x.HEIC","renamed","kept on device (copy-only mode)")csv"_s);

    // Target and renamedFrom are left unset here; the row must still have six fields, or outcome
    // and detail would slide under the wrong header.
    const LogEntry failed({.time = at(microseconds{0}),
                           .source = u"IMG_0002.MOV"_s,
                           .outcome = LogOutcome::failed,
                           .detail = u"copy failed: device gone"_s});
    EXPECT_EQ(failed.toCsv(), uR"csv("2024-03-15T09:30:12.000","IMG_0002.MOV","","","failed","copy failed: device gone")csv"_s)
        << "absent target and renamed_from are two empty quoted fields";
    // The names stand in the same order as the fields of the rows above, and unlike those fields
    // they are not quoted.
    EXPECT_EQ(LogEntry::csvHeader(), u"time,source,target,renamed_from,outcome,detail"_s);
}

// On screen a row reads as a sentence: the outcome in words, the original's fate only where it is not the mode's
// usual one, device failures in words; codes and outcome names stay in the CSV.
TEST(LogEntryTest, displayLineSaysWhatHappenedInWords)
{
    const struct {
        LogOutcome outcome;
        // A plain file name is shown as it is. A device folder path loses its first part, so
        // /Internal Storage/DCIM/101APPLE reads DCIM/101APPLE, and a trailing "(object o13)" turns
        // the path into "a file in" that folder.
        const char16_t *source;
        // nullptr stands for an entry without a target. Where the line names the target, only the
        // file name is shown: /d/2024/IMG_0003_1.JPG gives "Copied as IMG_0003_1.JPG".
        const char16_t *target;
        // The reason in brackets decides the ending: "(copy-only mode)" is dropped, while "(group
        // incomplete)" stays in the line. Text after a semicolon, such as the converted copy, is
        // kept too.
        const char16_t *detail;
        const char16_t *line;
    } cases[] = {
        {LogOutcome::copiedOnly, u"IMG_0001.HEIC", u"/d/2024/IMG_0001.HEIC", u"kept on device (copy-only mode)",
         u"IMG_0001.HEIC - Copied, kept on the phone"},
        {LogOutcome::copiedOnly, u"IMG_0001.HEIC", u"/d/2024/IMG_0001.HEIC", u"kept on device (group incomplete)",
         u"IMG_0001.HEIC - Copied, kept on the phone (group incomplete)"},
        {LogOutcome::copiedOnly, u"IMG_0001.HEIC", u"/d/2024/IMG_0001.HEIC",
         u"kept on device (delete failed: Delete object failed (HRESULT 0x80070005))",
         u"IMG_0001.HEIC - Copied, kept on the phone (delete failed: The phone does not allow deleting this file.)"},
        {LogOutcome::copiedOnly, u"IMG_0001.HEIC", u"/d/2024/IMG_0001.HEIC",
         u"kept on device (copy-only mode); the phone sent a converted copy (JPEG), not the original",
         u"IMG_0001.HEIC - Copied, kept on the phone; the phone sent a converted copy (JPEG), not the original"},
        {LogOutcome::moved, u"IMG_0001.HEIC", u"/d/2024/IMG_0001.HEIC", u"deleted from device", u"IMG_0001.HEIC - Moved"},
        {LogOutcome::alreadyPresent, u"IMG_0002.JPG", u"/d/2024/IMG_0002.JPG",
         u"already at the destination (same name, size and date)", u"IMG_0002.JPG - Already in the folder"},
        {LogOutcome::alreadyPresent, u"IMG_0002.JPG", u"/d/2024/IMG_0002.JPG", u"kept on device (copy-only mode)",
         u"IMG_0002.JPG - Already in the folder"},
        {LogOutcome::alreadyPresent, u"IMG_0002.JPG", u"/d/2024/IMG_0002.JPG", u"deleted from device",
         u"IMG_0002.JPG - Already in the folder, deleted from the phone"},
        {LogOutcome::alreadyPresent, u"IMG_0002.JPG", u"/d/2024/IMG_0002.JPG", u"kept on device (deletion not permitted)",
         u"IMG_0002.JPG - Already in the folder, kept on the phone (deletion not permitted)"},
        {LogOutcome::renamed, u"IMG_0003.JPG", u"/d/2024/IMG_0003_1.JPG", u"kept on device (copy-only mode)",
         u"IMG_0003.JPG - Copied as IMG_0003_1.JPG, kept on the phone"},
        {LogOutcome::renamed, u"IMG_0003.JPG", u"/d/2024/IMG_0003_1.JPG", u"deleted from device",
         u"IMG_0003.JPG - Moved as IMG_0003_1.JPG"},
        {LogOutcome::failed, u"IMG_0004.MOV", nullptr, u"copy failed: Read from device failed (HRESULT 0x8007001F)",
         u"IMG_0004.MOV - Failed: The phone stopped sending this file."},
        {LogOutcome::failed, u"IMG_0004.MOV", nullptr, u"not copied (another file of its group failed)",
         u"IMG_0004.MOV - Failed: not copied (another file of its group failed)"},
        {LogOutcome::failed, u"/Internal Storage/DCIM/101APPLE", nullptr,
         u"the device could not read this folder; the files in it were not transferred",
         u"DCIM/101APPLE - Failed: the device could not read this folder; the files in it were not transferred"},
        {LogOutcome::failed, u"/Internal Storage/DCIM/101APPLE/(object o13)", nullptr,
         u"the device could not describe this file; it was not transferred",
         u"a file in DCIM/101APPLE - Failed: the device could not describe this file; it was not transferred"},
        {LogOutcome::converted, u"IMG_0005.HEIC", u"/d/2024/IMG_0005.JPG", u"JPG copy made", u"IMG_0005.HEIC - JPG copy made"},
        {LogOutcome::note, u".tarvane_staging/holiday.jpg", nullptr, u"not made by Tarvane; left where it is",
         u"holiday.jpg, in the staging folder (.tarvane_staging) - Not made by Tarvane; left where it is"},
    };
    for (const auto &c : cases) {
        // A null target must become nullopt: wrapping it in a QString would make a target that is
        // present but empty.
        const LogEntry entry({.source = QString::fromUtf16(c.source),
                              .target = c.target ? std::optional(QString::fromUtf16(c.target)) : std::nullopt,
                              .outcome = c.outcome,
                              .detail = QString::fromUtf16(c.detail)});
        EXPECT_EQ(entry.toDisplayLine(), QString::fromUtf16(c.line)) << entry.toCsv().toStdString();
        // The search is case-sensitive, so the word "Failed:" passes while the raw name "failed:"
        // would not.
        EXPECT_FALSE(entry.toDisplayLine().contains(entry.outcome().name() + u':')) << "no outcome code on screen";
    }
}

// These names go into the outcome column of the CSV, so a changed spelling changes the written
// log. The list is compared in order, so an outcome added or moved also fails here.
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
    // Two seconds before the new year, an offset slipped in by the conversion would show in the
    // date as well as the hour.
    const QDateTime local(QDate(2023, 12, 31), QTime(23, 59, 58, 250), Qt::LocalTime);
    const LocalTimestamp stamp = toLocalTimestamp(local);
    EXPECT_EQ(isoLocalText(stamp), u"2023-12-31T23:59:58.250"_s);
    EXPECT_EQ(toQDateTime(stamp), local);
    // 250 ms plus 999 microseconds comes back as 250 ms: the rest is cut off, not rounded up to
    // 251, as QDateTime holds whole milliseconds.
    EXPECT_EQ(toQDateTime(stamp + microseconds{999}), local) << "below the millisecond is dropped";
}

// A group filed by the date it was taken, away from the phone's date, says both on its summary line; the CSV row
// stays as it is, and a failed group says only why it failed.
TEST(LogEntryTest, aGroupFiledByTheDateItWasTakenSaysSoOnItsSummaryLine)
{
    const QString note = u"taken 3 Oct 2021; the phone's date is 30 Dec 2024"_s;
    // The name serves as source and object id alike, and the group key ties rows together. A
    // failed row gets neither a target nor a folder date.
    const auto row = [&](const QString &name, LogOutcome outcome, const QString &detail, const QString &group) {
        return LogEntry({.time = at(microseconds{0}), .source = name,
                         .target = outcome == LogOutcome::failed ? std::nullopt : std::optional(u"/p/2021/"_s + name),
                         .outcome = outcome, .detail = detail, .objectId = name, .groupKey = group,
                         .folderDate = outcome == LogOutcome::failed ? QString() : note});
    };
    // The list returned by append is the one that holds the new row, so it is assigned back each
    // time.
    LogList log;
    log = log.append(row(u"IMG_0001.HEIC"_s, LogOutcome::copiedOnly, u"kept on device (copy-only mode)"_s, u"IMG_0001.HEIC"_s));
    log = log.append(row(u"IMG_0001.MOV"_s, LogOutcome::copiedOnly, u"kept on device (copy-only mode)"_s, u"IMG_0001.HEIC"_s));
    log = log.append(row(u"IMG_0002.JPG"_s, LogOutcome::failed, u"copy failed: the phone stopped"_s, u"IMG_0002.JPG"_s));
    const std::vector<LogGroup> groups = groupLog(log);
    // Three rows with two different group keys: the HEIC and its MOV share one.
    ASSERT_EQ(groups.size(), 2u);
    // The pair was appended first yet stands at index 1, after the group appended last. Both its
    // rows carry the note, and the summary says it once.
    EXPECT_EQ(groups[1].words(log), u"Copied, kept on the phone ("_s + note + u')');
    EXPECT_EQ(groups[0].words(log), u"Failed: the phone stopped"_s);
    // The folder date has no column of its own in the CSV and must not leak into the detail.
    EXPECT_FALSE(log[0].toCsv().contains(u"taken"_s));
}
