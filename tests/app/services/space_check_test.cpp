// What a run needs on disk before it starts, and what it says when the disk cannot take it.
#include "app/services/space_check.h"

#include "app/models/amount_text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tarvane::app;

namespace {

// Builds a unit from (name, size) pairs by position: the first is the main item, the second its
// paired item, the rest extras. The list must hold at least one pair, since items[0] is read
// unchecked.
MediaUnit unitOf(const std::vector<std::pair<QString, std::int64_t>> &files)
{
    std::vector<MediaItem> items;
    for (const auto &[name, size] : files)
        items.emplace_back(MediaItem::Fields{.objectId = name, .name = name, .parentPath = u"100APPLE"_s, .size = size, .date = std::nullopt});
    const std::optional<MediaItem> paired = items.size() > 1 ? std::optional(items[1]) : std::nullopt;
    // The min keeps the start of the extras within the vector: with one file it is begin + 1,
    // which equals end, so the extras are empty; a plain begin + 2 would run past it.
    return MediaUnit(items[0], paired, std::vector<MediaItem>(items.begin() + std::min<std::ptrdiff_t>(2, std::ssize(items)), items.end()));
}

TEST(SpaceCheckTest, countsWhatTheRunStagesAndPlacesInWholeBlocks)
{
    // Two units in one folder, one in another; the first file of each unit is already there.
    const std::vector<MediaUnit> units{unitOf({{u"a.HEIC"_s, 5000}, {u"a.MOV"_s, 10000}}), unitOf({{u"b.JPG"_s, 1}}),
                                       unitOf({{u"c.JPG"_s, 4096}})};
    // Runs parallel to units, one entry per unit. 2023 appears twice but counts once, hence the
    // two folders in each expected file count.
    const std::vector<QStringList> folders{{u"2023"_s}, {u"2023"_s}, {u"2024"_s}};
    // Called with the unit's index, then the file's index within it, so only a.MOV is still to be
    // copied.
    const auto firstThere = [](std::size_t, std::size_t i) { return i == 0; };
    const auto noneThere = [](std::size_t, std::size_t) { return false; };
    struct Case {
        const char *name;
        std::function<bool(std::size_t, std::size_t)> present;
        bool readsAll;
        bool convertsHeic;
        SpaceNeed need;
    };
    // With the first files present, only a.MOV's 12288 bytes remain, yet both folders still count.
    // When everything is read, the present files add 8192 + 4096 + 4096 = 16384. Converting the
    // one HEIC raises the file count from 4 to 5 and leaves the bytes unchanged.
    const Case cases[] = {
        // 5000 -> 8192, 10000 -> 12288, 1 -> 4096, 4096 -> 4096; log and list, two folders.
        {"all new", noneThere, false, false, {.bytes = 28672, .files = 2 + 4 + 2}},
        {"files already there need nothing", firstThere, false, false, {.bytes = 12288, .files = 2 + 1 + 2}},
        // A move reads them all: those already there are staged a read-ahead's worth at a time.
        {"a move stages them too", firstThere, true, false, {.bytes = 12288 + 16384, .files = 2 + 1 + 2 + 9}},
        {"a JPG beside each HEIC", noneThere, false, true, {.bytes = 28672, .files = 2 + 5 + 2}},
    };
    for (const Case &c : cases) {
        const SpaceNeed need = spaceNeeded(units, c.present, folders, c.readsAll, c.convertsHeic, 4096);
        EXPECT_EQ(need.bytes, c.need.bytes) << c.name;
        EXPECT_EQ(need.files, c.need.files) << c.name;
    }
}

TEST(SpaceCheckTest, refusesWhatDoesNotFitAndSaysWhichRanOut)
{
    const QString dest = u"/media/drive/Photos"_s;
    struct Case {
        const char *name;
        SpaceNeed need;
        DiskSpace space;
        std::optional<QString> refusal;
    };
    // The margin is inclusive: 1000000 plus 1 % is 1010000, which passes, and one byte less is
    // refused. In the third case the bytes fit easily, so the file count alone causes the refusal.
    const Case cases[] = {
        {"fits with 1 % to spare", {.bytes = 1000000, .files = 10}, {.bytesFree = 1010000, .blockSize = 4096, .filesFree = 100}, std::nullopt},
        {"not with 1 % to spare", {.bytes = 1000000, .files = 10}, {.bytesFree = 1009999, .blockSize = 4096, .filesFree = 100},
         u"Not enough space in %1: %2 needed, %3 free."_s.arg(dest, formatBytes(1000000), formatBytes(1009999))},
        {"no room for more files", {.bytes = 3000, .files = 3003}, {.bytesFree = 52300000, .blockSize = 4096, .filesFree = 1459},
         u"Not enough space in %1: room for 1,459 more files, 3,003 needed."_s.arg(dest)},
        // FAT and exFAT set no limit on the number of files.
        {"no file limit", {.bytes = 3000, .files = 3003}, {.bytesFree = 52300000, .blockSize = 32768, .filesFree = std::nullopt}, std::nullopt},
    };
    // Comparing optionals checks both directions: an unexpected refusal fails as surely as a
    // missing or differently worded one.
    for (const Case &c : cases)
        EXPECT_EQ(spaceRefusal(c.need, c.space, dest), c.refusal) << c.name;

    // Bytes are still free here, so the text must blame the file count; with 20 files left, below,
    // it gives only the free bytes.
    EXPECT_EQ(destinationFullText(DiskSpace{.bytesFree = 1200000, .blockSize = 4096, .filesFree = 0}),
              u"The destination is full: its file system has no room for more files (%1 free)."_s.arg(formatBytes(1200000)));
    EXPECT_EQ(destinationFullText(DiskSpace{.bytesFree = 1200000, .blockSize = 4096, .filesFree = 20}),
              u"The destination is full: %1 free."_s.arg(formatBytes(1200000)));
    // Without a space reading the text falls back to zero bytes free.
    EXPECT_EQ(destinationFullText(std::nullopt), u"The destination is full: %1 free."_s.arg(formatBytes(0)));
}

} // namespace
