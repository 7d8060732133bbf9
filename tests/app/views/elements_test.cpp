// The display elements and texts the three screens share.
#include "app/models/transfer_state.h"
#include "app/views/app_theme.h"
#include "app/models/amount_text.h"
#include "app/views/device_text.h"
#include "app/views/progress_text.h"
#include "app/views/elements/counter_label.h"
#include "app/views/elements/counter_row.h"
#include "app/views/elements/elided_label.h"
#include "app/views/elements/group_list_card.h"
#include "app/models/run_path_lines.h"
#include "app/views/elements/log_list_model.h"
#include "app/views/elements/material_icons.h"
#include "app/views/elements/toggle_switch.h"
#include "tests/app/views/view_test_support.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;

// Pins the exact texts, widths and colours that the screens share, mostly with tables of inputs
// and expected results walked in a loop. The text functions are called directly with plain values,
// while the widgets are built, given a state and read back. The log model is judged by the Qt
// signals it sends as well as by its rows, because inserting rows and resetting the list end in
// the same content. The fixture shares no data between tests; it only applies the app's look
// before each one.
class ElementsTest : public ::testing::Test
{
protected:
    // GoogleTest runs this before each test body, so the widgets a body creates are built after
    // the look is applied.
    void SetUp() override { test::applyAppLook(); }
};

// The target is made from the source, so "a.jpg" gets "/dest/a.jpg" and entries with different
// names differ in both paths. The outcome is the one that the model's rows word as "Copied, kept
// on the phone".
LogEntry entry(const QString &source)
{
    return LogEntry({.source = source, .target = u"/dest/"_s + source, .outcome = LogOutcome::copiedOnly,
                     .detail = u"kept on device (copy-only mode)"_s});
}

// The summary's time: a run shorter than a second is said so, never "Took 0 s".
TEST_F(ElementsTest, durationLineSaysLessThanASecondRatherThanZero)
{
    // 999 ms and 1000 ms sit on the two sides of the boundary where the wording changes. 61,000 ms
    // is split into 1 min and 1 s.
    const struct {
        std::chrono::milliseconds elapsed;
        const char16_t *line;
    } cases[] = {
        {std::chrono::milliseconds(0), u"Took less than a second."},
        {std::chrono::milliseconds(999), u"Took less than a second."},
        {std::chrono::milliseconds(1000), u"Took 1 s."},
        {std::chrono::milliseconds(61'000), u"Took 1 min 1 s."},
    };
    for (const auto &c : cases) {
        // The time point is shared between the test and the clock function. The lambda copies the
        // pointer, not the time, so moving the value later moves the clock that the rate reads,
        // and no real time has to pass.
        auto now = std::make_shared<std::chrono::steady_clock::time_point>();
        TransferRate rate([now] { return *now; });
        // The rate has to start before the clock is moved. The difference between the two readings
        // is then exactly the case's elapsed time.
        rate.start();
        *now += c.elapsed;
        EXPECT_EQ(durationLine(rate, TransferState::preparing(true)), QString::fromUtf16(c.line)) << c.elapsed.count();
    }
}

// Phones called alike are told apart by their model and the end of their id; a name of its own stays as it is.
TEST_F(ElementsTest, deviceChoiceNamesTellPhonesOfTheSameNameApart)
{
    // The first three phones share a name, so each gets the last four letters or digits of its id
    // in capitals: "usb:001,004" gives 1004, with the comma dropped, and "x9" is short enough to
    // be used whole. The third phone's model says the same as its name and is left out. A phone
    // without a name becomes "Device".
    const std::vector<DeviceInfo> devices{
        DeviceInfo(u"00008110-001A2B3C4D5E4F2A"_s, u"iPhone"_s, true, u"iPhone 14"_s),
        DeviceInfo(u"usb:001,004"_s, u"iPhone"_s, true, u"iPhone 12"_s),
        DeviceInfo(u"x9"_s, u"iPhone"_s, true, u"iPhone"_s),
        DeviceInfo(u"ab-77"_s, u"Anna's iPhone"_s, true, u"iPhone 15"_s),
        DeviceInfo(u"q1"_s, QString(), true),
    };
    EXPECT_EQ(deviceChoiceNames(devices),
              (QStringList{u"iPhone (iPhone 14, \u20264F2A)"_s, u"iPhone (iPhone 12, \u20261004)"_s, u"iPhone (\u2026X9)"_s,
                           u"Anna's iPhone"_s, u"Device"_s}));
}

TEST_F(ElementsTest, amountsReadInDecimalUnitsWithHalvesRoundedUp)
{
    // The cases sit on the rounding edges. 99,499 bytes round to 99 KB, while 99,500 would round
    // to 100 KB and are said as 0.1 MB. 999,950,000 would round to 1000.0 MB and so move up a
    // unit. 5 * 1048576 is 5,242,880 bytes, which is 5.2 in decimal megabytes. Gigabytes are the
    // largest unit here, so 4.8 million million bytes stay 4800.0 GB.
    const struct {
        std::int64_t bytes;
        const char16_t *text;
    } sizes[] = {
        {0, u"0 KB"},                  // below 0.1 MB in whole kilobytes, never "0.0 MB"
        {1, u"1 KB"},                  // a file with bytes is never said as nothing
        {1500, u"2 KB"},
        {99499, u"99 KB"},
        {99500, u"0.1 MB"},            // where one decimal of a megabyte says something
        {1250000, u"1.3 MB"},          // the half goes up
        {5 * 1048576, u"5.2 MB"},
        {999949999, u"999.9 MB"},
        {999950000, u"1.0 GB"},        // never "1000.0 MB"
        {1250000000, u"1.3 GB"},
        {4800000000LL * 1000, u"4800.0 GB"},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(formatBytes(c.bytes), QString::fromUtf16(c.text)) << c.bytes;

    EXPECT_EQ(formatSpeed(38400000.0), u"38.4 MB/s"_s);
    // A negative rate is shown as zero, so a speed never reads as going backwards.
    EXPECT_EQ(formatSpeed(-5.0), u"0.0 MB/s"_s);

    using std::chrono::seconds;
    // The elapsed text keeps its seconds below an hour, while the time left is deliberately
    // coarser: 41 s becomes 45 s, 125 s becomes 2 min, and 3599 s is rounded up to 1 h 0 min.
    // Below ten seconds no number of its own is given.
    const struct {
        seconds duration;
        const char16_t *elapsed;
        const char16_t *left;
    } times[] = {
        {seconds(0), u"0 s", u"less than 10 s left"},
        {seconds(41), u"41 s", u"about 45 s left"},
        {seconds(125), u"2 min 5 s", u"about 2 min left"},
        {seconds(3599), u"59 min 59 s", u"about 1 h 0 min left"},
        {seconds(3780), u"1 h 3 min", u"about 1 h 3 min left"},
    };
    for (const auto &c : times) {
        EXPECT_EQ(formatDuration(c.duration), QString::fromUtf16(c.elapsed)) << c.duration.count();
        EXPECT_EQ(formatTimeLeft(c.duration), QString::fromUtf16(c.left)) << c.duration.count();
    }
}

TEST_F(ElementsTest, mediaLineCountsEveryFileSidecarsIncluded)
{
    // The leading count adds up all four kinds, 3 + 1 + 0 + 2 = 6, so the edit files are part of
    // it.
    const MediaSummary summary{.photos = 3, .videos = 1, .screenshots = 0, .sidecars = 2, .totalBytes = 5 * 1048576};
    EXPECT_EQ(mediaLine(summary), u"6 files - 3 photos, 1 videos, 0 screenshots, 2 edit files (.AAE) - 5.2 MB"_s);
    // While the new files are still being counted, a phrase stands where their number will be.
    EXPECT_EQ(mediaLine(summary, {.counting = true}), u"6 files - counting new... - 3 photos, 1 videos, 0 screenshots, 2 edit files (.AAE) - 5.2 MB"_s);
    EXPECT_EQ(mediaLine(summary, {.count = 0}), u"6 files - 0 new - 3 photos, 1 videos, 0 screenshots, 2 edit files (.AAE) - 5.2 MB"_s);
    EXPECT_EQ(mediaLine(summary, {.count = 2, .alreadyThere = 4}),
              u"6 files - 2 new, 4 already in the folder - 3 photos, 1 videos, 0 screenshots, 2 edit files (.AAE) - 5.2 MB"_s);
    // With nothing new and all six files already in the folder, the line opens with "Nothing new"
    // and drops the total. A zero without the number already there, as in the case above, keeps "6
    // files - 0 new".
    EXPECT_EQ(mediaLine(summary, {.count = 0, .alreadyThere = 6}),
              u"Nothing new - 6 already in the folder - 3 photos, 1 videos, 0 screenshots, 2 edit files (.AAE) - 5.2 MB"_s);
    // Thousands are separated in each count, in the sum 1,200 + 4 = 1,204 as well as in its parts.
    const MediaSummary large{.photos = 1200, .videos = 4, .totalBytes = 3'000'000'000};
    EXPECT_EQ(mediaLine(large, {.count = 1003}), u"1,204 files - 1,003 new - 1,200 photos, 4 videos, 0 screenshots, 0 edit files (.AAE) - 3.0 GB"_s);

    // Files no transfer takes are said last, and only when there are any; they are not among the files counted.
    const QString base = u"1 files - 1 photos, 0 videos, 0 screenshots, 0 edit files (.AAE) - 0 KB"_s;
    // Zero and negative counts add nothing to the line, one file takes the singular wording, and
    // 1,500 gets its separator. The opening "1 files" is the same in each case, which shows that
    // the other files are not added to the total.
    const std::pair<std::int64_t, QString> others[] = {
        {0, base},
        {-1, base},
        {1, base + u" - 1 other file stays on the phone"_s},
        {2, base + u" - 2 other files stay on the phone"_s},
        {1500, base + u" - 1,500 other files stay on the phone"_s},
    };
    for (const auto &[count, line] : others)
        EXPECT_EQ(mediaLine(MediaSummary{.photos = 1, .others = count}), line) << count;
}

TEST_F(ElementsTest, mediaLineSaysLivePhotoMoviesAsPartOfTheirPhotos)
{
    // The scan counts a live photo's movie among the videos; the line says it with its photo instead.
    struct Case {
        MediaSummary summary;
        const char16_t *counts;
    };
    // The movies of live photos are taken off the videos: 21 - 14 leaves 7. The live count is
    // first limited to the smaller of photos and videos, so 9 live photos with 3 photos and 2
    // videos count as 2 and leave 0 videos. A negative live count is treated as none.
    const Case cases[] = {
        {{.photos = 29, .videos = 21, .livePhotos = 14}, u"29 photos (14 live), 7 videos"},
        {{.photos = 29, .videos = 21, .livePhotos = 0}, u"29 photos, 21 videos"},
        {{.photos = 5, .videos = 5, .livePhotos = 5}, u"5 photos (5 live), 0 videos"},
        {{.photos = 1200, .videos = 1500, .livePhotos = 1100}, u"1,200 photos (1,100 live), 400 videos"},
        // More live photos than either count (a listing newer than the scan) never makes a count negative.
        {{.photos = 3, .videos = 2, .livePhotos = 9}, u"3 photos (2 live), 0 videos"},
        {{.photos = 3, .videos = 2, .livePhotos = -1}, u"3 photos, 2 videos"},
    };
    for (const auto &c : cases) {
        const QString line = mediaLine(c.summary);
        // The total still includes the movies. In the first case it is 29 + 21 = 50 files,
        // although the line goes on to name 29 photos and 7 videos, so the expected total comes
        // from the summary and not from the numbers shown.
        const QString files = formatCount(c.summary.files()) + u" files - "_s;
        EXPECT_EQ(line, files + QString::fromUtf16(c.counts) + u", 0 screenshots, 0 edit files (.AAE) - 0 KB"_s)
            << c.summary.livePhotos;
    }
}

TEST_F(ElementsTest, aSummaryLineShortensItsNameSoTheOutcomeStaysInView)
{
    // The outcome is served first and the name gets the rest: 500 - 200 = 300. When that rest is
    // less than a third of the width, the name still gets the third: 300 - 250 would leave 50, so
    // it gets 100. The room is never more than the name needs, which is why a name of 60 gets 60.
    const struct {
        const char *what;
        int width, name, outcome, room;
    } cases[] = {
        {"both fit", 600, 200, 300, 200},
        {"both fit exactly", 500, 200, 300, 200},
        {"a long name gives way to the outcome", 500, 400, 200, 300},
        {"the name keeps a third", 300, 400, 250, 100},
        {"a short name needs less than a third", 300, 60, 280, 60},
        {"no outcome: the name may take the width", 300, 400, 0, 300},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nameRoomOf(c.width, c.name, c.outcome), c.room) << c.what;
}

TEST_F(ElementsTest, theSummaryWritesAFolderOutOnce)
{
    const QString log = u"/media/anna/Photos/transfer-log-1.csv"_s;
    const QString sums = u"/media/anna/Photos/transfer-log-1.sha256"_s;
    // A path is written in full only when its folder has not been named yet. The folder may be
    // given with or without a trailing slash and still counts as the same one. A file that was not
    // written has an empty line.
    const struct {
        const char *what;
        std::optional<QString> log, sums, named;
        QString logLine, sumsLine;
    } cases[] = {
        {"no folder named above: the log's path once", log, sums, std::nullopt, u"Log: "_s + log,
         u"Checksums: transfer-log-1.sha256, beside the log"_s},
        {"the destination named above", log, sums, u"/media/anna/Photos/"_s,
         u"Log: transfer-log-1.csv, in the destination folder"_s, u"Checksums: transfer-log-1.sha256, beside the log"_s},
        {"another folder named above", log, sums, u"/media/anna/Other"_s, u"Log: "_s + log,
         u"Checksums: transfer-log-1.sha256, beside the log"_s},
        {"the checksums elsewhere", log, u"/home/anna/sums/x.sha256"_s, std::nullopt, u"Log: "_s + log,
         u"Checksums: /home/anna/sums/x.sha256"_s},
        {"no log, the destination named", std::nullopt, sums, u"/media/anna/Photos"_s, QString(),
         u"Checksums: transfer-log-1.sha256, in the destination folder"_s},
        {"neither written", std::nullopt, std::nullopt, u"/media/anna/Photos"_s, QString(), QString()},
    };
    for (const auto &c : cases) {
        const RunPathLines lines = runPathLines(c.log, c.sums, c.named);
        // Both lines are checked in each case because the second depends on the first: "beside the
        // log" makes sense only after a log line. Without a log the checksums refer to the
        // destination folder instead.
        EXPECT_EQ(lines.log, c.logLine) << c.what;
        EXPECT_EQ(lines.checksums, c.sumsLine) << c.what;
    }
}

TEST_F(ElementsTest, deviceTextNamesEachStatus)
{
    const std::optional<DeviceInfo> phone = DeviceInfo(u"id"_s, u"Anna's iPhone"_s, true);
    // A phone that reports an empty name differs from having no phone at all: when ready, the
    // first gives an empty text and the second gives "Device".
    const std::optional<DeviceInfo> unnamed = DeviceInfo(u"id"_s, QString(), true);
    const std::optional<DeviceInfo> none;
    const struct {
        DeviceStatus status;
        std::optional<DeviceInfo> device;
        std::optional<QString> error;
        QString text;
    } cases[] = {
        {DeviceStatus::unknown, none, {}, u"Searching for iPhone/iPad..."_s},
        {DeviceStatus::searching, none, {}, u"Searching for iPhone/iPad..."_s},
        {DeviceStatus::noDevice, none, {}, u"No iPhone/iPad found"_s},
        {DeviceStatus::accessDenied, phone, {}, u"Unlock your iPhone and tap Trust on it."_s},
        {DeviceStatus::noStorage, phone, {}, u"Unlock your iPhone and tap Trust on it."_s},
        {DeviceStatus::emptyStorage, none, {}, u"Unlock your iPhone and tap Trust on it."_s},
        {DeviceStatus::ready, phone, {}, u"Anna's iPhone"_s},
        {DeviceStatus::ready, unnamed, {}, QString()}, // the name exactly as reported, even empty
        {DeviceStatus::ready, none, {}, u"Device"_s},
        {DeviceStatus::error, phone, u"Bridge closed"_s, u"Device error: Bridge closed"_s},
        {DeviceStatus::error, none, {}, u"Device error: unknown"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(deviceText(c.status, c.device, c.error), c.text) << c.status;
}

TEST_F(ElementsTest, iconFontIsLoadedAndHoldsTheGlyphs)
{
    // Asserted first, because the checks that follow would say nothing useful about a font that
    // did not load.
    ASSERT_TRUE(MaterialIcons::isLoaded());
    const QFont font = MaterialIcons::font(24);
    // QFontInfo tells which font Qt really picked. The QFont itself would repeat the requested
    // family even if another font had been substituted.
    EXPECT_EQ(QFontInfo(font).family(), u"Material Icons"_s);
    const QFontMetrics metrics(font);
    // The enum values are the code points of the glyphs, so each can be looked up in the font
    // directly.
    for (const Glyph glyph : {Glyph::tabletMac, Glyph::warningAmber, Glyph::driveFileRenameOutline, Glyph::taskAlt})
        EXPECT_TRUE(metrics.inFontUcs4(static_cast<uint>(glyph))) << static_cast<int>(glyph);
}

TEST_F(ElementsTest, counterRowShowsFourCountersWhenCopyingAndFiveWhenMoving)
{
    const struct {
        bool copyOnly;
        QStringList labels;
    } cases[] = {
        {true, {u"Copied"_s, u"Skipped"_s, u"Renamed"_s, u"Failed"_s}},
        {false, {u"Copied"_s, u"Skipped"_s, u"Renamed"_s, u"Failed"_s, u"Deleted from device"_s}},
    };
    for (const auto &c : cases) {
        CounterRow row;
        // The deleted count is set to 6 in both modes, so the copy case shows that the fifth
        // counter is left out because of the mode and not because it is zero. The failed count is
        // not set and reads 0.
        row.setState(TransferState({.copied = 7, .skipped = 2, .renamed = 1, .deletedFromDevice = 6, .copyOnly = c.copyOnly}));
        QStringList labels;
        QStringList counts;
        for (const CounterLabel *label : row.visibleLabels()) {
            labels << label->label();
            counts << label->countText();
        }
        EXPECT_EQ(labels, c.labels) << c.copyOnly;
        // One list of five counts serves both cases. It is cut to as many entries as there are
        // labels, which drops the last one when copying.
        EXPECT_EQ(counts, (QStringList{u"7"_s, u"2"_s, u"1"_s, u"0"_s, u"6"_s}.first(c.labels.size())));
    }
}

TEST_F(ElementsTest, failedCountTurnsToTheErrorColourFromOne)
{
    const QColor error = AppTheme::light().colors.error;
    for (const std::int64_t failed : {0, 1, 12}) {
        CounterRow row;
        row.setState(TransferState({.failed = failed, .copyOnly = true}));
        // The counter is taken by its position, so its label is asserted before its colour is
        // judged. Another order of the counters then fails here and not as a puzzling colour.
        CounterLabel *label = row.visibleLabels().at(3);
        ASSERT_EQ(label->label(), u"Failed"_s);
        const bool expectError = failed >= 1;
        EXPECT_EQ(label->countColor() == error, expectError) << failed;
        // Drawn, not only set: the style sheet must leave the count's colour alone.
        label->adjustSize();
        EXPECT_EQ(test::drawsColor(*label, error), expectError) << failed;
    }
}

TEST_F(ElementsTest, newestFirstModelInsertsNewEntriesAtTheTopWithoutReset)
{
    LogListModel model(LogListModel::Order::newestFirst);
    // Both spies are attached before the first entry is shown, so they see the whole history of
    // the model.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

    LogList log;
    // Each append returns a list that continues the one before, and it is handed over at once.
    // Three steps therefore have to give three separate inserts.
    for (const QString &name : {u"IMG_0001.HEIC"_s, u"IMG_0002.HEIC"_s, u"IMG_0003.MOV"_s}) {
        log = log.append(entry(name));
        model.setLog(log);
    }
    model.setLog(log); // a progress update with the same entries changes nothing

    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserts.count(), 3);
    // rowsInserted carries the parent, the first row and the last row. Argument 1 is the first
    // row, and 0 means that the newest entry went in at the top.
    EXPECT_EQ(inserts.at(2).at(1).toInt(), 0);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0)).toString(), u"IMG_0003.MOV - Copied, kept on the phone"_s);
    EXPECT_EQ(model.data(model.index(2)).toString(), u"IMG_0001.HEIC - Copied, kept on the phone"_s);
}

TEST_F(ElementsTest, oldestFirstModelAppendsSeveralEntriesAtTheBottom)
{
    LogListModel model(LogListModel::Order::oldestFirst);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    const LogList one = LogList().append(entry(u"a.jpg"_s));
    model.setLog(one);
    model.setLog(one.append(entry(u"b.jpg"_s)).append(entry(u"c.jpg"_s)));

    ASSERT_EQ(inserts.count(), 2);
    EXPECT_EQ(inserts.at(1).at(1).toInt(), 1);
    // Two entries arriving together are announced as one insert that spans rows 1 to 2, below the
    // row already shown.
    EXPECT_EQ(inserts.at(1).at(2).toInt(), 2);
    EXPECT_EQ(model.entryAt(0).source(), u"a.jpg"_s);
    EXPECT_EQ(model.entryAt(2).source(), u"c.jpg"_s);
}

TEST_F(ElementsTest, modelResetsForAListThatDoesNotContinueTheShownOne)
{
    // Appending leaves the list it is called on as it was, so the same two entries can be grown
    // into different lists here.
    const LogList first = LogList().append(entry(u"a.jpg"_s)).append(entry(u"b.jpg"_s));
    const LogList branch = first.append(entry(u"c.jpg"_s)); // what was shown
    const LogList other = first.append(entry(u"x.jpg"_s)).append(entry(u"y.jpg"_s)); // an older list grown apart
    const LogList nextRun = LogList().append(entry(u"a.jpg"_s)).append(entry(u"b.jpg"_s)).append(entry(u"c.jpg"_s))
                                .append(entry(u"d.jpg"_s));
    // The first list parts from the shown one at its third entry. The second begins with the same
    // file names but was built separately, so equal names alone do not count as a continuation.
    // The third is empty, as after clearing.
    for (const LogList &next : {other, nextRun, LogList()}) {
        LogListModel model(LogListModel::Order::newestFirst);
        model.setLog(branch);
        // Attached after the first list is shown, so that only the change to the next list is
        // counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setLog(next);
        EXPECT_EQ(resets.count(), 1);
        ASSERT_EQ(model.rowCount(), static_cast<int>(next.size()));
        // An empty list has no last entry to compare with.
        if (!next.empty()) {
            EXPECT_EQ(model.entryAt(0).source(), next.back().source());
        }
    }
}

TEST_F(ElementsTest, longFileNameEndsInAnEllipsisAndKeepsTheFullText)
{
    ElidedLabel label;
    // With 200 digits the name cannot fit into the 120 pixels set below, whatever font is in use.
    const QString name = u"IMG_"_s + QString(200, u'7') + u".HEIC"_s;
    label.setText(name);
    label.resize(120, 20);
    EXPECT_TRUE(label.shownText().endsWith(u'…')) << label.shownText().toStdString();
    EXPECT_LT(label.shownText().size(), name.size());
    EXPECT_EQ(label.text(), name);

    // The label is not resized here, so the shown text has to be worked out again when the text
    // changes.
    label.setText(u"IMG_1.JPG"_s);
    EXPECT_EQ(label.shownText(), u"IMG_1.JPG"_s);
}

TEST_F(ElementsTest, switchAsksForTheOtherValueAndWaitsToBeTold)
{
    ToggleSwitch toggle;
    QSignalSpy requests(&toggle, &ToggleSwitch::toggleRequested);
    // Set by the program while the spy is already listening. The single request counted below
    // shows that this call sends none, and only the click does.
    toggle.setChecked(true);
    toggle.click();
    ASSERT_EQ(requests.count(), 1);
    // The request carries the value the user wants, while the switch keeps showing the old one
    // until its owner calls setChecked. A setting that could not be stored is therefore not shown
    // as changed.
    EXPECT_FALSE(requests.at(0).at(0).toBool());
    EXPECT_TRUE(toggle.isChecked());
}

} // namespace
} // namespace tarvane::app
