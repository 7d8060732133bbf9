// Costs of the application records that grow with a transfer: grouping a device listing, and
// appending to a transfer state's log (which must stay flat however long the log already is).
#include "app/models/media_grouper.h"
#include "app/models/transfer_state.h"

#include <benchmark/benchmark.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;

namespace {

// A listing shaped like a phone's camera roll: live photos (HEIC + MOV), some edited (+ IMG_E + AAE),
// screenshots and plain videos, spread over folders of 1,000 files.
std::vector<MediaItem> cameraRoll(std::int64_t count)
{
    std::vector<MediaItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; static_cast<std::int64_t>(items.size()) < count; ++i) {
        const QString folder = u"/Internal Storage/DCIM/%1APPLE"_s.arg(100 + i / 250);
        const QString number = u"%1"_s.arg(i, 4, 10, QLatin1Char('0'));
        const auto add = [&](const QString &name) {
            if (static_cast<std::int64_t>(items.size()) < count)
                items.emplace_back(MediaItem::Fields{.objectId = u"o"_s + QString::number(items.size()), .name = name,
                                                     .parentPath = folder, .size = 2'000'000});
        };
        add(u"IMG_"_s + number + u".HEIC"_s);
        if (i % 2 == 0)
            add(u"IMG_"_s + number + u".MOV"_s);
        if (i % 7 == 0) {
            add(u"IMG_E"_s + number + u".HEIC"_s);
            add(u"IMG_"_s + number + u".AAE"_s);
        }
        if (i % 11 == 0)
            add(u"IMG_"_s + number + u".PNG"_s);
    }
    return items;
}

void BM_GroupListing(benchmark::State &state)
{
    const auto items = cameraRoll(state.range(0));
    for (auto _ : state) {
        auto units = MediaGrouper::group(items);
        benchmark::DoNotOptimize(units.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupListing)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

LogEntry sampleEntry()
{
    return LogEntry({.time = localTimestampNow(),
                     .source = u"IMG_0001.HEIC"_s,
                     .target = u"/home/anna/Pictures/2024/IMG_0001.HEIC"_s,
                     .outcome = LogOutcome::copiedOnly,
                     .detail = u"kept on device (copy-only mode)"_s});
}

// One append to a state whose log already holds range(0) entries, as the engine does for each file
// (the state is replaced by its successor each time). The time per append must not grow with the log.
void BM_AppendToLog(benchmark::State &state)
{
    const LogEntry entry = sampleEntry();
    TransferState current = TransferState::starting(50'000, true);
    for (std::int64_t i = 0; i < state.range(0); ++i)
        current = current.withLogEntry(entry);
    for (auto _ : state) {
        current = current.withLogEntry(entry);
        benchmark::DoNotOptimize(current.log().size());
    }
}
BENCHMARK(BM_AppendToLog)->Arg(0)->Arg(1'000)->Arg(49'999);

// A whole run's worth: 50,000 appends from an empty log, each state replacing the previous one.
void BM_Append50kEntries(benchmark::State &state)
{
    const LogEntry entry = sampleEntry();
    for (auto _ : state) {
        TransferState current = TransferState::starting(50'000, true);
        for (int i = 0; i < 50'000; ++i)
            current = current.withLogEntry(entry);
        benchmark::DoNotOptimize(current.log().size());
    }
    state.SetItemsProcessed(state.iterations() * 50'000);
}
BENCHMARK(BM_Append50kEntries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
