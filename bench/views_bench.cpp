// The transfer screen's share of one controller notification while a run records 50,000 log lines.
// Target: under 1 ms per notification, and flat: the cost at 50,000 lines is the cost at 1,000.
// The shell normally hands progress to the screen at most every MainView::kProgressInterval; here it is
// made to do so at every notification, so each sample is one full update of the screen.
// Also: the layout and repaint of the log list that follow a new line, at 1,000 to 50,000 lines; and the summary's
// list of the same lines: grouped (live photos, two rows a group), laid out and painted once, linear in the lines.
//
// And the home screen's picture grid over 50,000 groups (dates over years, some live photos and videos): building
// its model and layout (target: under 200 ms), and one scroll step of a row, every tile in view with its decoded
// picture, with the viewport painted at once
// (target: under 16 ms). Medians are reported.
//
// A real run over the real controller and services, against the scripted phone on the real messenger:
// 50,000 one-byte files whose copies all fail, so every file adds a log line without touching the disk
// for a placed file. Two extra listeners bracket the shell's own, so the time between them is exactly
// what the shown screen spends on each notification.
#include "app/controllers/transfer_controller.h"
#include "app/services/device_service.h"
#include "app/services/directory_picker.h"
#include "app/services/log_service.h"
#include "app/services/settings_service.h"
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "app/services/preview_cache.h"
#include "app/views/app_theme.h"
#include "app/views/elements/group_list_card.h"
#include "app/views/elements/log_list_card.h"
#include "app/views/elements/picture_grid_layout.h"
#include "app/views/elements/picture_grid_model.h"
#include "app/views/elements/picture_grid_view.h"
#include "app/views/elements/material_icons.h"
#include "app/views/main_view.h"
#include "tests/app/support/fake_wpd_host.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using namespace tarvane;
using namespace tarvane::app;

constexpr int kFiles = 50'000;

class NoPicker : public DirectoryPicker
{
public:
    QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString>) override { co_return std::nullopt; }
};

struct Sample {
    std::size_t lines;
    qint64 nanoseconds;
};

// Runs the whole transfer once and returns one sample per notification the transfer screen handled.
std::vector<Sample> recordRun()
{
    // The log file is flushed to disk line by line; on a memory file system that costs nothing, so the run
    // takes seconds instead of minutes and the screen's share is what remains.
    QTemporaryDir temp(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/views_bench-XXXXXX")
                                                                  : QDir::temp().filePath(QStringLiteral("views_bench-XXXXXX")));
    engine::MessengerLink link;
    test::FakeWpdHost host(link.hostEnd());
    WpdChannel channel(link.appEnd());
    DeviceService devices(channel);
    TransferService transfers(channel, localTimestampNow);
    TransferController controller(devices, transfers, DestinationSurvey::onThisComputer(transfers.drives()),
                                  std::make_unique<SettingsService>(temp.filePath(QStringLiteral("settings.ini"))),
                                  std::make_unique<NoPicker>(), [](const QString &) {});

    std::map<std::string, test::FakeWpdHost::StoredObject, std::less<>> objects;
    std::vector<protocol::WpdMediaObject> listing;
    char name[32];
    for (int i = 0; i < kFiles; ++i) {
        const std::string id = "o" + std::to_string(i);
        std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
        objects.emplace(id, test::FakeWpdHost::StoredObject{.bytes = "x", .copyError = "read error"});
        listing.push_back({.objectId = id, .name = name, .parentPath = "/DCIM/100APPLE", .size = 1,
                           .date = "2024-03-15T09:30:12"});
    }
    host.serveDevice(test::FakeWpdHost::iPhone(), std::move(objects), 64);
    host.setMedia(listing);
    host.setScan({.dcimFound = true, .photos = kFiles, .totalBytes = kFiles});

    QElapsedTimer clock;
    clock.start();
    qint64 before = 0;
    std::vector<Sample> samples;
    samples.reserve(kFiles * 4);
    controller.addListener([&] { before = clock.nsecsElapsed(); });
    // Not shown: drawing happens later in the event loop, outside the notification, and is measured below.
    MainView shell(controller);
    const auto measuring = controller.addListener([&] {
        shell.showLatest();
        if (controller.state().phase() == TransferPhase::copying)
            samples.push_back({controller.state().log().size(), clock.nsecsElapsed() - before});
    });

    bool finished = false;
    const auto run = [&]() -> QCoro::Task<> {
        co_await controller.updateSettings(controller.settings().copyWith({.destination = temp.filePath(QStringLiteral("out"))}));
        co_await controller.refreshDevices();
        co_await controller.startTransfer();
        finished = true;
    };
    auto task = run();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The controller outlives the shell; later notifications must not reach it.
    controller.removeListener(measuring);
    if (controller.state().log().size() != static_cast<std::size_t>(kFiles)) {
        std::fprintf(stderr, "views_bench: the run recorded %zu lines, not %d\n", controller.state().log().size(), kFiles);
        std::exit(1);
    }
    return samples;
}

// Mean, median and 99th percentile of the notifications made while the log held from..to lines.
void report(benchmark::State &state, const std::vector<Sample> &samples, std::size_t from, std::size_t to, const char *name)
{
    std::vector<qint64> times;
    for (const Sample &sample : samples) {
        if (sample.lines >= from && sample.lines <= to)
            times.push_back(sample.nanoseconds);
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    qint64 total = 0;
    for (const qint64 time : times)
        total += time;
    const auto at = [&](double fraction) {
        return static_cast<double>(times[static_cast<std::size_t>(fraction * static_cast<double>(times.size() - 1))]) / 1000.0;
    };
    const std::string prefix(name);
    state.counters[prefix + "_mean_us"] = static_cast<double>(total) / static_cast<double>(times.size()) / 1000.0;
    state.counters[prefix + "_median_us"] = at(0.5);
    state.counters[prefix + "_p99_us"] = at(0.99);
}

void BM_TransferScreenNotification(benchmark::State &state)
{
    std::vector<Sample> samples;
    for (auto _ : state)
        samples = recordRun();
    report(state, samples, 0, 1'000, "lines_0_1k");
    report(state, samples, 24'000, 26'000, "lines_25k");
    report(state, samples, 49'000, kFiles, "lines_49k_50k");
    state.counters["notifications"] = static_cast<double>(samples.size());
}
BENCHMARK(BM_TransferScreenNotification)->Iterations(1)->Unit(benchmark::kSecond);

// What the event loop does after a notification that brought one new line: the shown log list lays
// itself out again and repaints, with range(0) lines already in it.
void BM_LogListNewLineRepaint(benchmark::State &state)
{
    const LogEntry entry(LogEntry::Fields{.source = QStringLiteral("IMG_0001.HEIC"),
                                          .target = QStringLiteral("/home/anna/Pictures/2024/03/IMG_0001.HEIC"),
                                          .outcome = LogOutcome::copiedOnly,
                                          .detail = QStringLiteral("kept on device (copy-only mode)")});
    LogList log;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        log = log.append(entry);
    LogListCard card(LogListModel::Order::newestFirst);
    card.resize(608, 320);
    card.setLog(log);
    card.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        log = log.append(entry);
        card.setLog(log);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_LogListNewLineRepaint)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

constexpr int kGroups = 50'000;

// The phone's listing: one group in ten a live photo (a picture and its movie), one in seven a video, the rest
// photos, a few hours apart over about six years.
std::vector<protocol::WpdMediaObject> gridListing()
{
    std::vector<protocol::WpdMediaObject> listing;
    listing.reserve(kGroups + kGroups / 10);
    char name[32];
    char date[32];
    const QDateTime start(QDate(2019, 1, 1), QTime(8, 0));
    for (int i = 0; i < kGroups; ++i) {
        const QDateTime when = start.addSecs(static_cast<qint64>(i) * 3'800);
        std::snprintf(date, sizeof date, "%s", when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1().constData());
        const bool video = i % 7 == 0;
        std::snprintf(name, sizeof name, video ? "IMG_%05d.MOV" : "IMG_%05d.HEIC", i);
        listing.push_back({.objectId = "o" + std::to_string(i), .name = name, .parentPath = "/DCIM/100APPLE", .size = 2'000'000,
                           .date = date});
        if (!video && i % 10 == 0) {
            std::snprintf(name, sizeof name, "IMG_%05d.MOV", i);
            listing.push_back({.objectId = "m" + std::to_string(i), .name = name, .parentPath = "/DCIM/100APPLE",
                               .size = 3'000'000, .date = date});
        }
    }
    return listing;
}

double median(std::vector<qint64> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : static_cast<double>(times[times.size() / 2]);
}

// The real controller, listing the phone's groups for the home screen.
struct GridRig {
    QTemporaryDir temp;
    engine::MessengerLink link;
    test::FakeWpdHost host{link.hostEnd()};
    WpdChannel channel{link.appEnd()};
    DeviceService devices{channel};
    TransferService transfers{channel, localTimestampNow};
    TransferController controller{devices, transfers, DestinationSurvey::onThisComputer(transfers.drives()),
                                  std::make_unique<SettingsService>(temp.filePath(QStringLiteral("settings.ini"))),
                                  std::make_unique<NoPicker>(), [](const QString &) {}};

    GridRig()
    {
        const auto listing = gridListing();
        host.serveDevice(test::FakeWpdHost::iPhone(), {}, 64);
        host.setMedia(listing);
        host.setScan({.dcimFound = true, .photos = kGroups, .totalBytes = kGroups * 2'000'000LL});
        controller.setSurveysDestination(true);
        bool done = false;
        const auto search = [&]() -> QCoro::Task<> {
            co_await controller.updateSettings(controller.settings().copyWith({.layout = FolderLayout::yearMonth}));
            co_await controller.refreshDevices();
            done = true;
        };
        auto task = search();
        while (!done || controller.choice().size() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

GridRig &gridRig()
{
    static GridRig rig;
    return rig;
}

void BM_PictureGridBuild(benchmark::State &state)
{
    const GroupChoice &choice = gridRig().controller.choice();
    std::vector<qint64> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PictureGridModel model(choice);
        model.rebuild(FolderLayout::yearMonth);
        std::vector<int> sizes;
        for (const auto &section : model.sections())
            sizes.push_back(section.count);
        PictureGridLayout layout;
        layout.arrange(sizes, 600);
        benchmark::DoNotOptimize(layout.height());
        times.push_back(clock.nsecsElapsed());
    }
    state.counters["groups"] = static_cast<double>(choice.size());
    state.counters["median_ms"] = median(times) / 1e6;
}
BENCHMARK(BM_PictureGridBuild)->Iterations(20)->Unit(benchmark::kMillisecond);

// The phone's previews as it sends them: a 160 x 120 JPEG, a picture of sky and hills.
QByteArray phonePreview()
{
    QImage picture(160, 120, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 120);
    sky.setColorAt(0, QColor(0x9e, 0xc9, 0xf0));
    sky.setColorAt(1, QColor(0xf4, 0xe3, 0xc1));
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(0x4f, 0x8a, 0x55));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(50, 130), 90, 50);
    painter.setBrush(QColor(0x2f, 0x5d, 0x3a));
    painter.drawEllipse(QPoint(130, 135), 80, 45);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 85);
    return jpeg;
}

// The first groups in the grid's order get their decoded pictures in the cache, as the grid asks for them: every
// tile the scroll steps below pass over shows a picture, not the plain tile.
int fillPreviews(TransferController &controller, int groups)
{
    PreviewCache &previews = controller.previews();
    const QByteArray jpeg = phonePreview();
    previews.setSource(previews.source(), [jpeg](QString) -> QCoro::Task<std::optional<DevicePreview>> {
        co_return DevicePreview(jpeg, "jpg", QSize(160, 120));
    });
    PictureGridModel model(controller.choice());
    model.rebuild(controller.settings().layout());
    QStringList ids;
    for (int tile = 0; tile < std::min(groups, model.tileCount()); ++tile)
        ids << GroupChoice::groupKey(model.unitOfTile(tile));
    previews.want(ids);
    const auto pictured = [&] {
        return std::count_if(ids.begin(), ids.end(),
                             [&](const QString &id) { return previews.state(id) == PreviewCache::State::picture; });
    };
    QElapsedTimer patience;
    patience.start();
    while (pictured() < ids.size() && patience.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return static_cast<int>(pictured());
}

void BM_PictureGridScrollStep(benchmark::State &state)
{
    GridRig &rig = gridRig();
    // Within the cache's bound of decoded pictures: the steps go down some 80 rows and start again at the top.
    constexpr int kPictured = 600;
    const int pictured = fillPreviews(rig.controller, kPictured);
    PictureGridView grid(rig.controller);
    grid.resize(640, 720);
    grid.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = grid.verticalScrollBar();
    const int rowHeight = grid.gridLayout().tileSide() + PictureGridLayout::kGap;
    const int lastTop = std::min(bar->maximum(), (pictured / grid.gridLayout().columns()) * rowHeight - grid.viewport()->height()
                                                    - 4 * (PictureGridLayout::kHeadingHeight + PictureGridLayout::kSectionGap));
    std::vector<qint64> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(bar->value() + bar->singleStep() >= lastTop ? 0 : bar->value() + bar->singleStep());
        grid.viewport()->repaint();
        times.push_back(clock.nsecsElapsed());
    }
    state.counters["pictured"] = pictured;
    state.counters["rows"] = static_cast<double>(grid.gridLayout().height()) / (grid.gridLayout().tileSide() + PictureGridLayout::kGap);
    state.counters["median_ms"] = median(times) / 1e6;
}
BENCHMARK(BM_PictureGridScrollStep)->Iterations(300)->Unit(benchmark::kMillisecond);

// The summary's list taking a finished run of range(0) rows: grouping, the model's reset and the first paint.
void BM_SummaryListOfARun(benchmark::State &state)
{
    LogList log;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const QString number = QString::number(i / 2).rightJustified(5, u'0');
        const QString name = QStringLiteral("IMG_") + number + (i % 2 ? QStringLiteral(".MOV") : QStringLiteral(".HEIC"));
        log = log.append(LogEntry({.source = name, .target = QStringLiteral("/home/anna/Pictures/2024/03/") + name,
                                   .outcome = LogOutcome::copiedOnly, .detail = QStringLiteral("kept on device (copy-only mode)"),
                                   .objectId = QStringLiteral("o") + QString::number(i),
                                   .groupKey = QStringLiteral("o") + QString::number(i - i % 2)}));
    }
    for (auto _ : state) {
        GroupListCard card;
        card.resize(608, 320);
        card.show();
        card.setLog(log);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SummaryListOfARun)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    MaterialIcons::load({});
    AppTheme::light().applyTo(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
