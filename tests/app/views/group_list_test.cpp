// The summary's list: a run's log rows told as one line per group of files.
#include "app/views/elements/group_list_model.h"
#include "tests/app/views/view_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvane::app {
namespace {

using namespace Qt::StringLiterals;

// The default detail of a placed row; the move cases pass their own.
const QString kKept = u"kept on device (copy-only mode)"_s;

// Rows with the same key form one group. In these tests the key is the id of the group's leading
// file: "o1" is both the id of IMG_0001.HEIC and the key of its MOV. A placed name changes the
// target only, so the row still tells under which name the file was on the phone.
LogEntry placed(const QString &source, const QString &id, const QString &key, LogOutcome outcome = LogOutcome::copiedOnly,
                const QString &detail = kKept, std::optional<QString> placedName = std::nullopt)
{
    return LogEntry({.source = source, .target = u"/P/2024/03/"_s + placedName.value_or(source), .outcome = outcome,
                     .detail = detail, .objectId = id, .groupKey = key});
}

// A failed row has no target, which is why a group led by one, or holding one, has nothing to
// open.
LogEntry failed(const QString &source, const QString &id, const QString &key, const QString &why)
{
    return LogEntry({.source = source, .outcome = LogOutcome::failed, .detail = why, .objectId = id, .groupKey = key});
}

// A line as the list shows it: name | words | other files | the file it opens; a line without a group is its text.
QStringList shown(const GroupListModel &model)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        // Notes and unreadable folders have no group, and their whole text is in the name role.
        if (!at.data(GroupListModel::GroupedRole).toBool()) {
            lines << at.data(GroupListModel::NameRole).toString();
            continue;
        }
        QStringList parts{at.data(GroupListModel::NameRole).toString(), at.data(GroupListModel::WordsRole).toString()};
        // Other files are left out when there are none, but the "opens" part is always written. A
        // group that opens nothing therefore ends in a bare "opens ", which the failure case
        // relies on.
        if (const QString others = at.data(GroupListModel::OthersRole).toString(); !others.isEmpty())
            parts << others;
        parts << u"opens "_s + at.data(GroupListModel::TargetRole).toString();
        lines << parts.join(u" | "_s);
    }
    return lines;
}

TEST(GroupListTest, rowsBecomeOneLinePerGroupFailuresFirstAndLinesWithoutAGroupLast)
{
    // Rows are given in the order they were logged, lines in the order expected on screen. In the
    // failure case IMG_0011 is logged second yet comes first, and it is still named after its HEIC
    // although the MOV is what failed; the groups that succeeded keep their logged order. In the
    // last case the JPG copy has the same source and id as its HEIC, so it adds neither a line nor
    // a "with" part.
    const struct {
        const char *what;
        std::vector<LogEntry> rows;
        QStringList lines;
    } cases[] = {
        {"no rows", {}, {}},
        {"a live photo",
         {placed(u"IMG_0001.HEIC"_s, u"o1"_s, u"o1"_s), placed(u"IMG_0001.MOV"_s, u"o2"_s, u"o1"_s)},
         {u"IMG_0001.HEIC | Copied, kept on the phone | with IMG_0001.MOV | opens /P/2024/03/IMG_0001.HEIC"_s}},
        {"an edited photo, moved",
         {placed(u"IMG_0002.HEIC"_s, u"o3"_s, u"o3"_s, LogOutcome::moved, u"deleted from device"_s),
          placed(u"IMG_E0002.HEIC"_s, u"o4"_s, u"o3"_s, LogOutcome::moved, u"deleted from device"_s),
          placed(u"IMG_0002.AAE"_s, u"o5"_s, u"o3"_s, LogOutcome::moved, u"deleted from device"_s)},
         {u"IMG_0002.HEIC | Moved | with IMG_E0002.HEIC, IMG_0002.AAE | opens /P/2024/03/IMG_0002.HEIC"_s}},
        {"one failed file fails its group, which comes first and opens nothing",
         {placed(u"IMG_0010.JPG"_s, u"o10"_s, u"o10"_s), placed(u"IMG_0011.HEIC"_s, u"o11"_s, u"o11"_s),
          failed(u"IMG_0011.MOV"_s, u"o12"_s, u"o11"_s, u"copy failed: size mismatch"_s),
          placed(u"IMG_0013.PNG"_s, u"o13"_s, u"o13"_s)},
         {u"IMG_0011.HEIC | Failed: size mismatch | with IMG_0011.MOV | opens "_s,
          u"IMG_0010.JPG | Copied, kept on the phone | opens /P/2024/03/IMG_0010.JPG"_s,
          u"IMG_0013.PNG | Copied, kept on the phone | opens /P/2024/03/IMG_0013.PNG"_s}},
        {"renamed and already there, each in its words, without where the backup copy went",
         {placed(u"IMG_0020.HEIC"_s, u"o20"_s, u"o20"_s, LogOutcome::renamed, kKept, u"IMG_0020_1.HEIC"_s),
          placed(u"IMG_0021.JPG"_s, u"o21"_s, u"o21"_s, LogOutcome::alreadyPresent,
                 kKept + u"; backup copy: /B/2024/03/IMG_0021.JPG"_s)},
         {u"IMG_0020.HEIC | Copied as IMG_0020_1.HEIC, kept on the phone | opens /P/2024/03/IMG_0020_1.HEIC"_s,
          u"IMG_0021.JPG | Already in the folder | opens /P/2024/03/IMG_0021.JPG"_s}},
        {"a JPG copy recorded later joins its group; notes and unreadable folders follow at the end",
         {LogEntry({.source = u".tarvane_staging/o9.part"_s, .outcome = LogOutcome::note,
                    .detail = u"not made by this transfer, left alone"_s}),
          placed(u"IMG_0030.HEIC"_s, u"o30"_s, u"o30"_s), placed(u"IMG_0031.JPG"_s, u"o31"_s, u"o31"_s),
          LogEntry({.source = u"IMG_0030.HEIC"_s, .target = u"/P/2024/03/IMG_0030.jpg"_s, .outcome = LogOutcome::converted,
                    .detail = u"JPG copy made"_s, .objectId = u"o30"_s, .groupKey = u"o30"_s}),
          failed(u"/Internal Storage/DCIM/101APPLE"_s, {}, {}, u"folder could not be listed"_s)},
         {u"IMG_0030.HEIC | Copied, kept on the phone | opens /P/2024/03/IMG_0030.HEIC"_s,
          u"IMG_0031.JPG | Copied, kept on the phone | opens /P/2024/03/IMG_0031.JPG"_s,
          u"o9.part, in the staging folder (.tarvane_staging) - Not made by this transfer, left alone"_s,
          u"DCIM/101APPLE - Failed: folder could not be listed"_s}},
    };
    for (const auto &c : cases) {
        LogList log;
        for (const LogEntry &row : c.rows)
            log = log.append(row);
        // Each case gets a new model and the complete log at once, so no line can be left over
        // from the case before.
        GroupListModel model;
        model.setLog(log);
        EXPECT_EQ(shown(model), c.lines) << c.what;
    }
}

TEST(GroupListTest, aLineSaysItsGroupAloudAndShowsEveryRowWholeInItsTooltip)
{
    // These tests have no fixture to apply the look, so it is done here.
    test::applyAppLook();
    GroupListModel model;
    model.setLog(LogList()
                     .append(placed(u"IMG_0001.HEIC"_s, u"o1"_s, u"o1"_s))
                     .append(placed(u"IMG_0001.MOV"_s, u"o2"_s, u"o1"_s))
                     .append(failed(u"IMG_0003.JPG"_s, u"o3"_s, u"o3"_s, u"copy failed: size mismatch"_s)));
    ASSERT_EQ(model.rowCount(), 2);
    // The pair was logged first but sits in row 1, because the failed group goes to the top.
    const QModelIndex pair = model.index(1);
    EXPECT_EQ(pair.data(Qt::AccessibleTextRole).toString(),
              u"IMG_0001.HEIC, Copied, kept on the phone, with IMG_0001.MOV"_s);
    // The line names the group once, but the tooltip gives every file its own row, in the order
    // logged, so a file's own outcome can still be read.
    EXPECT_EQ(pair.data(Qt::ToolTipRole).toString(),
              u"IMG_0001.HEIC - Copied, kept on the phone\nIMG_0001.MOV - Copied, kept on the phone"_s);
    EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), u"IMG_0003.JPG, Failed: size mismatch"_s);
    // An invalid value leaves the text colour to the view; a group that went well sets none of its
    // own.
    EXPECT_FALSE(pair.data(Qt::ForegroundRole).isValid());
}

} // namespace
} // namespace tarvane::app
