// The kept-reason ladder of a unit's originals: which reason wins for each file, against what each folder of the run
// holds and what the copies came to. The first reason that holds is the one the row says.
#include "app/services/transfer/unit_ledger.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using tarvane::app::DeleteMode;
using tarvane::app::FolderCopy;
using tarvane::app::MediaItem;
using tarvane::app::PlacedFile;
using tarvane::app::UnitLedger;

// One file of a unit, as the ledger sees it.
struct FileCase {
    // Neither 0 nor 4,294,967,295, the two sizes that the cases below treat as doubtful, so a case
    // that sets no size gets past that rung.
    std::int64_t size = 1000;
    std::optional<QString> convertedTo{};
    std::optional<QString> missingInBackup{}; // with a backup folder: why it holds no copy
    bool folderListedWhole = true;
};

// Index 0 becomes the HEIC and a later index the MOV of one base name, with ids o0 and o1. The
// first copy stands for the main folder and is written in each case; the second exists only with a
// backup folder and counts as written when no reason for its absence is given.
PlacedFile placedFile(const FileCase &file, int index, bool withBackup)
{
    const MediaItem item({.objectId = u"o%1"_s.arg(index), .name = u"IMG_0001.%1"_s.arg(index == 0 ? u"HEIC"_s : u"MOV"_s),
                          .size = file.size, .folderListedWhole = file.folderListedWhole});
    std::vector<FolderCopy> copies{FolderCopy{.written = true}};
    if (withBackup)
        copies.push_back(FolderCopy{.written = !file.missingInBackup, .missing = file.missingInBackup});
    // 64 hex characters have the length of a SHA-256 digest; the files can share one value since
    // no case turns on it.
    return PlacedFile({.item = item, .copies = std::move(copies), .sha256 = QString(64, u'a'), .convertedTo = file.convertedTo});
}

// notBackedUp below quotes this text inside its parentheses, so both have to change together.
const QString kDiskFull = u"the backup folder's drive is full"_s;

TEST(UnitLedgerTest, eachOriginalKeepsTheFirstReasonThatHoldsForItOrItsGroup)
{
    struct Case {
        const char *name;
        std::vector<FileCase> files;
        bool withBackup;
        DeleteMode mode;
        // One entry per file, in unit order; an empty one means that the original may be deleted.
        std::vector<std::optional<QString>> kept;
    };
    const std::optional<QString> goes;
    const QString notBackedUp = u"kept on device (not copied to the backup folder: the backup folder's drive is full)"_s;
    const QString groupNotBackedUp = u"kept on device (another file of its group was not copied to the backup folder)"_s;
    const QString groupSizeUnknown = u"kept on device (a file of its group has no size reported by the device)"_s;
    const QString converted = u"kept on device (the phone sent a converted copy, not the original)"_s;
    const QString groupConverted = u"kept on device (the phone sent another file of its group converted, not as the original)"_s;
    const QString notPermitted = u"kept on device (deletion not permitted)"_s;
    const QString folderIncomplete = u"kept on device (the device could not list this whole folder)"_s;
    // The cases that set two problems at once fix the ranking: doubtful size, conversion, missing
    // backup, partly listed folder, refused deletion. For example, size 0 together with
    // convertedTo gives the size reason, and a HEIC missing in the backup beside a MOV from a
    // partly listed folder gives notBackedUp and groupNotBackedUp. The first three reasons word
    // the file at fault and its group differently; the last two read the same for the whole unit.
    const std::vector<Case> cases{
        {"all verified, one folder", {{}, {}}, false, DeleteMode::unknown, {goes, goes}},
        {"all verified in both folders", {{}, {}}, true, DeleteMode::allowed, {goes, goes}},
        {"a size of 0", {{.size = 0}, {}}, false, DeleteMode::allowed,
         {u"kept on device (the device gave no size or 0 bytes for it)"_s, groupSizeUnknown}},
        {"the 32-bit stand-in", {{}, {.size = 4294967295}}, false, DeleteMode::allowed,
         {groupSizeUnknown, u"kept on device (the device gave 4,294,967,295 bytes, its stand-in for a size it cannot report)"_s}},
        {"converted by the phone", {{.convertedTo = u"JPEG"_s}, {}}, true, DeleteMode::allowed, {converted, groupConverted}},
        {"a size doubt outranks a conversion", {{.size = 0, .convertedTo = u"JPEG"_s}, {}}, false, DeleteMode::allowed,
         {u"kept on device (the device gave no size or 0 bytes for it)"_s, groupSizeUnknown}},
        {"not in the backup folder", {{}, {.missingInBackup = kDiskFull}}, true, DeleteMode::allowed, {groupNotBackedUp, notBackedUp}},
        {"a conversion outranks the backup", {{.convertedTo = u"JPEG"_s}, {.missingInBackup = kDiskFull}}, true,
         DeleteMode::allowed, {converted, groupConverted}},
        {"a folder listed in part", {{.folderListedWhole = false}, {}}, true, DeleteMode::allowed, {folderIncomplete, folderIncomplete}},
        {"the backup outranks a folder listed in part", {{.missingInBackup = kDiskFull}, {.folderListedWhole = false}}, true,
         DeleteMode::allowed, {notBackedUp, groupNotBackedUp}},
        {"a device that deletes nothing", {{}, {}}, true, DeleteMode::refused, {notPermitted, notPermitted}},
        {"a listing in part outranks a refusing device", {{.folderListedWhole = false}}, false, DeleteMode::refused,
         {folderIncomplete}},
    };
    for (const Case &c : cases) {
        std::vector<PlacedFile> unit;
        for (std::size_t i = 0; i < c.files.size(); ++i)
            unit.push_back(placedFile(c.files[i], static_cast<int>(i), c.withBackup));
        EXPECT_EQ(UnitLedger::keptReasons(unit, c.mode), c.kept) << c.name;
        // The ledger holds the same decisions, and its first original to go is the first without a reason.
        const UnitLedger ledger(unit, c.mode);
        // The loop below indexes both lists by the same i, so a length difference has to stop the
        // test here.
        ASSERT_EQ(ledger.entries().size(), c.kept.size()) << c.name;
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(ledger.entries()[i].keptBecause, c.kept[i]) << c.name << " file " << i;
        // firstToGo() must be null exactly when each file has a reason. Only null or not null is
        // compared here, not which entry comes back.
        const bool anyGoes = std::ranges::any_of(c.kept, [](const auto &kept) { return !kept; });
        EXPECT_EQ(ledger.firstToGo() != nullptr, anyGoes) << c.name;
    }
}

TEST(UnitLedgerTest, aDeviceThatRefusesDeletionKeepsEveryOriginalThatWasToGoAndLeavesOtherReasons)
{
    // The second file was converted, so both already have a reason before the refusal arrives: its
    // own, and the group one. A refusal that overwrote them would replace both texts with the
    // not-permitted one.
    std::vector<PlacedFile> unit{placedFile({}, 0, false), placedFile({.convertedTo = u"JPEG"_s}, 1, false)};
    UnitLedger ledger(std::move(unit), DeleteMode::unknown);
    ledger.deletionRefused();
    EXPECT_EQ(ledger.entries()[0].keptBecause, u"kept on device (the phone sent another file of its group converted, not as the original)"_s);
    EXPECT_EQ(ledger.entries()[1].keptBecause, u"kept on device (the phone sent a converted copy, not the original)"_s);
    EXPECT_EQ(ledger.firstToGo(), nullptr);

    // A lone file without any problem has no reason yet under DeleteMode::unknown, so this is the
    // original that the refusal has to turn into a kept one.
    UnitLedger whole({placedFile({}, 0, false)}, DeleteMode::unknown);
    whole.deletionRefused();
    EXPECT_EQ(whole.entries()[0].keptBecause, u"kept on device (deletion not permitted)"_s);
}

} // namespace
