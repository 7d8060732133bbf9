// Cost of adding a JPG beside a HEIC: decoding a phone-style picture (tiled above 512 pixels, Display P3, EXIF
// date) and encoding it at the converter's quality. One picture at a time, on one thread: the converter runs one
// such conversion per worker of its pool.
#include "app/services/heic_converter.h"
#include "app/services/heic_decoder.h"
#include "app/services/jpeg_encoder.h"
#include "tools/sample_device/sample_heic.h"
#include "tools/sample_device/sample_images.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace tarvane;
using namespace Qt::StringLiterals;

namespace {

// A landscape picture with the given long side, 4:3, as a phone stores it.
QByteArray phoneHeic(int longSide)
{
    const QImage drawn = sample::drawPhoto(7, u"bench"_s, 4'000'000);
    const QImage pixels = drawn.scaled(longSide, longSide * 3 / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return sample::encodeHeic({.pixels = pixels,
                               .taken = QDateTime(QDate(2024, 6, 1), QTime(12, 0)),
                               .displayP3 = true});
}

void BM_ConvertHeicToJpg(benchmark::State &state)
{
    const QByteArray heic = phoneHeic(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const app::DecodedPhoto photo = app::decodeHeic(heic);
        const QByteArray jpg = app::encodeJpeg(photo, app::HeicConverter::kQuality);
        benchmark::DoNotOptimize(jpg.data());
    }
    state.SetItemsProcessed(state.iterations()); // pictures per second
    state.SetLabel(std::to_string(state.range(0)) + " x " + std::to_string(state.range(0) * 3 / 4));
}
// The sample phone's pictures (long side 1,600) and a 12-megapixel camera photo.
BENCHMARK(BM_ConvertHeicToJpg)->Arg(1600)->Arg(4032)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Drawing the picture's caption needs a running application for its fonts.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
