// The bridge codec on the largest message it carries: the media listing of a full phone.
// Target: encode + decode of 50,000 items within 100 ms.
#include "engine/standard_codec.h"
#include "protocol/bridge_protocol.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tarvane;

constexpr int kItems = 50'000;

// Builds the same listing on each call, since every field is computed from the index. Numbers
// repeat after 9,999 items but folders change every 1,000, so no two items share both folder and
// name: items 0 and 9,999 are both IMG_0001.HEIC, in 100APPLE and 109APPLE.
std::vector<protocol::WpdMediaObject> phoneListing()
{
    std::vector<protocol::WpdMediaObject> objects;
    objects.reserve(kItems);
    char name[32];
    char date[32];
    for (int i = 0; i < kItems; ++i) {
        std::snprintf(name, sizeof name, "IMG_%04d.%s", i % 9999 + 1, i % 3 == 1 ? "MOV" : "HEIC");
        // Days stop at 28 so that the date exists in every month; years run from 2019 to 2024.
        std::snprintf(date, sizeof date, "20%02d-%02d-%02dT%02d:%02d:%02d", 19 + i % 6, 1 + i % 12, 1 + i % 28, i % 24,
                      i % 60, (i * 7) % 60);
        // Sizes stay between 2,000,000 and 4,999,999. The product is computed as int: it peaks
        // near 396 million here and would overflow with kItems above 271,182.
        objects.push_back({"o" + std::to_string(1000 + i), name, std::to_string(100 + i / 1000) + "APPLE",
                           2'000'000 + (i * 7919) % 3'000'000, date});
    }
    return objects;
}

// Built on the first call and then shared. Callers fetch it before their timed loop, so building
// it is not measured.
const engine::EncodableValue &listing()
{
    static const engine::EncodableValue value = protocol::mediaItemColumns(phoneListing());
    return value;
}

// What the bridge does per "enumerateMedia": the host encodes the reply, the module decodes it.
void BM_ListingRoundTrip(benchmark::State &state)
{
    const engine::EncodableValue &value = listing();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const engine::ByteBuffer encoded = engine::StandardMethodCodec::encodeSuccessEnvelope(value);
        const auto decoded = engine::StandardMethodCodec::decodeReply(encoded);
        if (!decoded.ok())
            state.SkipWithError(decoded.error().c_str());
        bytes = encoded.size();
        benchmark::DoNotOptimize(decoded.value());
    }
    state.counters["items"] = kItems;
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ListingRoundTrip)->Unit(benchmark::kMillisecond);

void BM_ListingEncode(benchmark::State &state)
{
    const engine::EncodableValue &value = listing();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::StandardMethodCodec::encodeSuccessEnvelope(value));
}
BENCHMARK(BM_ListingEncode)->Unit(benchmark::kMillisecond);

// Encodes once, ahead of the loop, so that only decoding is timed, including the release of each
// decoded result at the end of its pass.
void BM_ListingDecode(benchmark::State &state)
{
    const engine::ByteBuffer encoded = engine::StandardMethodCodec::encodeSuccessEnvelope(listing());
    for (auto _ : state) {
        auto decoded = engine::StandardMethodCodec::decodeReply(encoded);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_ListingDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
