// The home screen's count of what is new: a phone of 10,000 files looked for in a destination that holds 100,000
// files earlier runs placed, with the checksum lists that name them (which a rerun reads to find files filed by the
// date they were taken).
#include "app/models/folder_layout.h"
#include "app/models/media_unit.h"
#include "app/services/presence_check.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <utime.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPlaced = 100'000;
constexpr int kPhone = 10'000;
const QDateTime kTaken(QDate(2021, 3, 7), QTime(9, 30, 16), Qt::UTC);

QString nameOf(int i)
{
    return u"IMG_%1.HEIC"_s.arg(i, 6, 10, QLatin1Char('0'));
}

// A folder per month over eight years, 100,000 one-byte files of the phone's dates, and the list naming them. By
// the phone's dates, the phone's 10,000 lie in the folder of its date (2021/03), as runs before capture dates placed
// them; else in the folders of the dates they were taken.
struct PlacedDestination {
    QTemporaryDir root;
    QString path = root.filePath(u"Photos"_s);

    explicit PlacedDestination(bool byPhoneDates)
    {
        QFile list(path + u"/transfer-log-20240101-000000.sha256"_s);
        QDir().mkpath(path);
        (void)list.open(QIODevice::WriteOnly);
        for (int i = 0; i < kPlaced; ++i) {
            const QString folder = byPhoneDates && i >= kPlaced - kPhone
                ? u"2021/03"_s
                : u"%1/%2"_s.arg(2016 + i / 12'500).arg(1 + (i / 1'042) % 12, 2, 10, QLatin1Char('0'));
            QDir().mkpath(path + u'/' + folder);
            const QString file = path + u'/' + folder + u'/' + nameOf(i);
            QFile placed(file);
            if (placed.open(QIODevice::WriteOnly))
                placed.write("x");
            placed.close();
            const utimbuf times{kTaken.toSecsSinceEpoch(), kTaken.toSecsSinceEpoch()};
            ::utime(QFile::encodeName(file).constData(), &times);
            list.write(QByteArray(64, 'a') + "  " + (folder + u'/' + nameOf(i)).toUtf8() + '\n');
        }
    }
};

void BM_HomeScreenCount(benchmark::State &state)
{
    static PlacedDestination byPhoneDates(true);
    static PlacedDestination byCaptureDates(false);
    const PlacedDestination &destination = state.range(0) ? byCaptureDates : byPhoneDates;
    std::vector<MediaUnit> units;
    units.reserve(kPhone);
    for (int i = 0; i < kPhone; ++i) // the phone's newest 10,000, all placed before and dated elsewhere
        units.emplace_back(MediaItem({.objectId = QString::number(i), .name = nameOf(kPlaced - kPhone + i),
                                      .parentPath = u"/DCIM"_s, .size = 1, .date = kTaken}));
    std::int64_t there = 0;
    for (auto _ : state) {
        const NewFilesLook look = QCoro::waitFor(
            countNewFiles(QThreadPool::globalInstance(), units, destination.path, FolderLayout::yearMonth, QDate(2024, 5, 1)));
        there = look.alreadyThere;
        benchmark::DoNotOptimize(there);
    }
    state.counters["alreadyThere"] = static_cast<double>(there);
}
// 0: the phone's files where the phone's dates put them; 1: where the dates they were taken put them.
BENCHMARK(BM_HomeScreenCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
