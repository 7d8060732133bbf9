// The listing streamed by the host's real bridge from a slow simulated phone, as the application reads it: the slices
// and the reply, then what the window's controller shows while the phone is listed and what a run takes after.
#include "app/controllers/transfer_controller.h"
#include "app/models/local_timestamp.h"
#include "app/models/media_grouper.h"
#include "app/services/device_service.h"
#include "app/services/directory_picker.h"
#include "app/services/settings_service.h"
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "engine/bridge_error.h"
#include "devices/simulated/simulated_devices.h"
#include "host/bridge/wpd_channel_handler.h"
#include "host/wpd/wpd_early_listing.h"
#include "support/async_test.h"
#include "tests/host/bridge/window_stand_in.h"

#include <QSet>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace tarvane::host {
namespace {

using namespace Qt::StringLiterals;
using app::DeviceEvent;
using app::DeviceEventKind;
using app::DeviceStatus;
using app::GroupChoice;
using app::HotplugSource;
using app::MediaKind;
using app::MediaUnit;
using app::TransferPhase;
using devices::simulated::SimulatedDevice;
using devices::simulated::SimulatedDevices;
using devices::simulated::SimulatedFile;
using tarvane::test::await;
using tarvane::test::waitUntil;

constexpr int kFolders = 40;
constexpr int kPairsPerFolder = 25; // 50 files and an edit file per folder: 2,040 files, 1,000 live photos

const std::string kPhoneId = "slow-phone";

// kFolders camera folders of live photos, each folder's movies listed before its stills (a pair is never told
// together), an edit file per folder beside its first photo, and a picture outside the camera folder, which does not
// count since there is one.
SimulatedDevice slowPhone(std::uint32_t describeDelayMs)
{
    SimulatedDevice phone;
    phone.id = kPhoneId;
    phone.friendlyName = "Anna's iPhone";
    for (int folder = 0; folder < kFolders; ++folder) {
        const std::string stem = "DCIM/" + std::to_string(100 + folder) + "APPLE/IMG_" + std::to_string(folder) + "_";
        for (const char *extension : {".MOV", ".HEIC"}) {
            for (int pair = 0; pair < kPairsPerFolder; ++pair)
                phone.files.push_back(SimulatedFile::withSize(stem + std::to_string(pair) + extension, 20));
        }
        phone.files.push_back(SimulatedFile::withSize(stem + "0.AAE", 5));
    }
    phone.files.push_back(SimulatedFile::withSize("Downloads/IMG_9999.JPG", 10));
    phone.faults.describeDelayMs = describeDelayMs;
    return phone;
}

// How often the phone was listed, whole or streamed, through the bridge.
struct ListingCount {
    std::atomic<int> whole = 0;
    std::atomic<int> streamed = 0;
};

// The real operations; a streamed listing takes the walk *early begun, as the process's own would.
WpdOperations countedOperations(const std::shared_ptr<ListingCount> &count,
                                const std::shared_ptr<std::unique_ptr<wpd::WpdEarlyListing>> &early)
{
    WpdOperations operations = RealWpdOperations();
    operations.enumerateMedia = [count](const std::string &id) {
        ++count->whole;
        return wpd::WpdEnumerateMedia(id);
    };
    operations.enumerateMediaStreaming = [count, early](const std::string &id, const wpd::WpdSliceSink &sink,
                                                        const std::atomic_bool &stop) {
        ++count->streamed;
        return wpd::WpdEnumerateMediaTaking(**early, id, sink, stop);
    };
    return operations;
}

// What a streamed listing gave, as the application read it.
struct StreamedOutcome {
    std::vector<QString> objectIds;          // the slices' files, then the reply's, in the order they came
    std::vector<std::int64_t> foldersListed; // each slice's
    std::vector<QString> streams;            // each slice's name
    std::int64_t streamed = 0;               // the reply's count of the files the slices carried
    std::size_t sliceFiles = 0;

    std::function<void(app::ListingSlice)> collector()
    {
        return [this](app::ListingSlice slice) {
            foldersListed.push_back(slice.foldersListed);
            streams.push_back(slice.stream);
            sliceFiles += slice.items.size();
            for (const app::MediaItem &item : slice.items)
                objectIds.push_back(item.objectId());
        };
    }
    void take(const app::DeviceListing &reply)
    {
        streamed = reply.streamed;
        for (const app::MediaItem &item : reply.items)
            objectIds.push_back(item.objectId());
    }
};

// The walk the warm-up begins, through the real listing: held before it opens the phone until `go`, and watched.
struct EarlyWalkProbe {
    std::atomic<int> slices = 0;
    std::string firstFile; // the object id of the first file it sent; read once it ended
    std::atomic_bool ended = false;
};

wpd::WpdEarlyListing::Walk probedWalk(const std::shared_ptr<EarlyWalkProbe> &probe, std::shared_future<void> go)
{
    return [probe, go](const std::string &id, const wpd::WpdSliceSink &sink, const std::atomic_bool &stop,
                       const wpd::WpdEarlyListing::Opened &opened) {
        go.wait();
        const wpd::WpdSliceSink counted = [&sink, &probe](protocol::WpdListingSlice slice) {
            if (probe->firstFile.empty() && !slice.items.empty())
                probe->firstFile = slice.items.front().objectId;
            sink(std::move(slice));
            ++probe->slices;
        };
        protocol::WpdMediaListing listing = wpd::WpdEnumerateMediaEarly(id, counted, stop, opened);
        probe->ended = true;
        return listing;
    };
}

class NoPicker : public app::DirectoryPicker
{
public:
    QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString>) override { co_return std::nullopt; }
};

constexpr app::TransferController::Intervals kShortIntervals{
    .devices = {.eventSettle = std::chrono::milliseconds(20), .lockedLook = std::chrono::milliseconds(10)},
    .destination = {.look = std::chrono::milliseconds(50)}};

// Every group a live photo whole: its still leading, its movie paired.
bool everyPairWhole(const std::vector<MediaUnit> &units)
{
    return std::ranges::all_of(units, [](const MediaUnit &unit) {
        return unit.primary().kind() == MediaKind::photo && unit.paired() && unit.paired()->kind() == MediaKind::video;
    });
}

class StreamedListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedDevices::clear();
        window.handler = std::make_unique<WpdChannelHandler>(link.hostEnd(), &window, countedOperations(count, early));
    }
    void TearDown() override
    {
        controller.reset();
        SimulatedDevices::clear();
    }

    // The window's controller (its searches look at the top of the phone, its listing streams), with a destination
    // and the host following hot-plug.
    void makeWindowController()
    {
        controller = std::make_unique<app::TransferController>(
            devices, transfers, app::DestinationSurvey::onThisComputer(transfers.drives()),
            std::make_unique<app::SettingsService>(temp.filePath(u"settings.ini"_s)), std::make_unique<NoPicker>(),
            [](const QString &) {}, kShortIntervals);
        controller->setSurveysDestination(true);
        await(controller->init());
        await(controller->updateSettings(controller->settings().copyWith({.destination = temp.filePath(u"Pictures"_s), .copyOnly = true})));
        controller->takeDeviceEvent(DeviceEvent{.kind = DeviceEventKind::monitor, .source = HotplugSource::udev});
    }

    bool listedAndReady()
    {
        return waitUntil([&] { return !controller->listing().running && controller->canStart(); });
    }

    std::shared_ptr<ListingCount> count = std::make_shared<ListingCount>();
    // None begun unless a test begins one: the first streamed listing then walks the phone itself.
    std::shared_ptr<std::unique_ptr<wpd::WpdEarlyListing>> early =
        std::make_shared<std::unique_ptr<wpd::WpdEarlyListing>>(std::make_unique<wpd::WpdEarlyListing>());
    engine::MessengerLink link;
    test::WindowStandIn window;
    app::WpdChannel channel{link.appEnd()};
    app::DeviceService devices{channel};
    app::TransferService transfers{channel, app::localTimestampNow};
    QTemporaryDir temp;
    std::unique_ptr<app::TransferController> controller;
};

QSet<QString> objectIdsOf(const std::vector<app::MediaItem> &items)
{
    QSet<QString> ids;
    for (const app::MediaItem &item : items)
        ids.insert(item.objectId());
    return ids;
}

TEST_F(StreamedListingTest, eachFolderArrivesWholeAsItIsListedAndTheSlicesAndReplyHoldWhatAWholeListingHolds)
{
    // With a camera folder, its files are certain as each folder ends; without one, nothing is until the walk ends.
    SimulatedDevice noCameraFolder;
    noCameraFolder.id = "no-camera-folder";
    noCameraFolder.files = {SimulatedFile::withSize("Pictures/IMG_0001.JPG", 10), SimulatedFile::withSize("Pictures/IMG_0001.MOV", 10)};
    SimulatedDevices::add(noCameraFolder);
    SimulatedDevices::add(slowPhone(0));
    const struct {
        std::string id;
        std::size_t streamedFiles;
        std::size_t repliedFiles;
    } cases[] = {
        {kPhoneId, kFolders * (2 * kPairsPerFolder + 1), 0},
        {"no-camera-folder", 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromStdString(c.id);
        std::vector<app::ListingSlice> slices;
        const app::DeviceListing streamed =
            await(channel.enumerateMediaStreaming(id, u"look"_s, [&](app::ListingSlice slice) { slices.push_back(std::move(slice)); }));
        const app::DeviceListing whole = await(channel.enumerateMedia(id));

        std::vector<app::MediaItem> all = streamed.items;
        std::int64_t listed = 0;
        for (const app::ListingSlice &slice : slices) {
            EXPECT_EQ(slice.stream, u"look"_s);
            // One slice for each folder done with, in order; the folders found so far include it.
            EXPECT_EQ(slice.foldersListed, ++listed);
            EXPECT_GE(slice.foldersFound, slice.foldersListed);
            // A slice is one folder, whole.
            for (const app::MediaItem &item : slice.items)
                EXPECT_EQ(item.parentPath(), slice.items.front().parentPath());
            all.insert(all.end(), slice.items.begin(), slice.items.end());
        }
        ASSERT_FALSE(slices.empty());
        EXPECT_EQ(slices.back().foldersListed, slices.back().foldersFound);
        EXPECT_EQ(all.size() - streamed.items.size(), c.streamedFiles);
        EXPECT_EQ(streamed.streamed, static_cast<std::int64_t>(c.streamedFiles));
        EXPECT_EQ(streamed.items.size(), c.repliedFiles);
        EXPECT_EQ(objectIdsOf(all), objectIdsOf(whole.items));
        EXPECT_EQ(all.size(), whole.items.size());
        EXPECT_EQ(whole.streamed, 0);
    }
}

TEST_F(StreamedListingTest, aListingStoppedByItsNameEndsInAnErrorBeforeItsLastFolder)
{
    SimulatedDevices::add(slowPhone(1));
    std::vector<app::ListingSlice> slices;
    bool asked = false;
    auto onSlice = [&](app::ListingSlice slice) {
        // The application lets the listing go as its first files arrive.
        if (!asked && !slice.items.empty()) {
            asked = true;
            [[maybe_unused]] auto stopping = channel.cancelListing(u"let-go"_s);
        }
        slices.push_back(std::move(slice));
    };
    QCoro::Task<app::DeviceListing> listing = channel.enumerateMediaStreaming(QString::fromStdString(kPhoneId), u"let-go"_s, onSlice);
    EXPECT_THROW(await(std::move(listing)), engine::BridgeError);
    ASSERT_FALSE(slices.empty());
    EXPECT_LT(slices.back().foldersListed, slices.back().foldersFound);
    // A copy's cancel flag is not the listing's: the next listing of the phone runs whole.
    const app::DeviceListing whole = await(channel.enumerateMedia(QString::fromStdString(kPhoneId)));
    EXPECT_EQ(whole.items.size(), static_cast<std::size_t>(kFolders * (2 * kPairsPerFolder + 1)));
}

TEST_F(StreamedListingTest, theWindowGrowsItsGroupsWhileTheSlowPhoneIsListedAndARunTakesThatListing)
{
    SimulatedDevices::add(slowPhone(1));
    makeWindowController();
    bool grewWhileListing = false;
    bool pairSplit = false;
    controller->addListener([&] {
        if (!controller->listing().running)
            return;
        grewWhileListing = grewWhileListing || controller->choice().size() > 0;
        pairSplit = pairSplit || !everyPairWhole(controller->choice().units());
    });

    await(controller->refreshDevices());
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::ready);
    // The first folders' groups are there while the rest of the phone is still listed, and Start waits for it.
    ASSERT_TRUE(waitUntil([&] { return controller->listing().running && controller->choice().size() > 0; }));
    EXPECT_FALSE(controller->canStart());
    EXPECT_GT(controller->listing().foldersFound, controller->listing().foldersListed);
    // A group chosen away while the phone is listed stays so as more folders come and the whole is grouped again.
    const QString chosenAway = GroupChoice::groupKey(controller->choice().units().front());
    controller->chooseGroups({0}, false);
    EXPECT_FALSE(controller->choice().isChosen(0));

    ASSERT_TRUE(listedAndReady());
    EXPECT_TRUE(grewWhileListing);
    EXPECT_FALSE(pairSplit);
    EXPECT_TRUE(everyPairWhole(controller->choice().units()));
    EXPECT_FALSE(controller->choice().isChosenKey(chosenAway));
    EXPECT_EQ(controller->choice().totals().groups, kFolders * kPairsPerFolder - 1);

    // The counts are those of a whole scan, and the groups those of a whole listing.
    const app::DeviceScanResult scan = await(devices.scanMediaSummary(*controller->device()));
    app::MediaSummary expected = scan.summary();
    expected.livePhotos = kFolders * kPairsPerFolder;
    EXPECT_EQ(controller->summary(), expected);
    const std::vector<MediaUnit> wholeUnits = app::MediaGrouper::group(await(devices.enumerateMedia(*controller->device())).items);
    EXPECT_EQ(wholeUnits.size(), controller->choice().size());
    const int streamedListings = count->streamed;
    const int wholeListings = count->whole;
    EXPECT_EQ(streamedListings, 1);

    // A run of two groups takes the home screen's listing: the phone is not listed again.
    controller->chooseNoGroups();
    controller->chooseGroups({1, 2}, true);
    await(controller->startTransfer(), std::chrono::seconds(60));
    EXPECT_EQ(controller->state().phase(), TransferPhase::done) << controller->state().message().value_or(QString()).toStdString();
    EXPECT_EQ(controller->state().copied(), 4);
    EXPECT_EQ(count->whole, wholeListings);
    EXPECT_EQ(count->streamed, streamedListings);
}

TEST_F(StreamedListingTest, aRunAfterAPhonePluggedInOrOutOrLockedListsThePhoneAgain)
{
    SimulatedDevice phone = slowPhone(0);
    SimulatedDevices::add(phone);
    makeWindowController();
    await(controller->refreshDevices());
    ASSERT_TRUE(listedAndReady());

    // Something was plugged in or pulled out: the phone may not be the one listed.
    controller->takeDeviceEvent(DeviceEvent{.kind = DeviceEventKind::added, .port = u"usb:001,009"_s});
    ASSERT_TRUE(waitUntil([&] { return !controller->deviceStatus().isLocked() && controller->canStart(); }));
    controller->chooseNoGroups();
    controller->chooseGroups({0}, true);
    const int before = count->whole;
    await(controller->startTransfer(), std::chrono::seconds(60));
    EXPECT_EQ(controller->state().phase(), TransferPhase::done);
    EXPECT_EQ(count->whole, before + 1);

    // Locked since it was listed: the look at Start finds it so, and the run's own listing says what is wrong.
    await(controller->finishTransfer());
    ASSERT_TRUE(listedAndReady());
    phone.faults.openHresult = devices::hr::kAccessDenied;
    SimulatedDevices::add(phone);
    const int beforeLock = count->whole;
    await(controller->startTransfer(), std::chrono::seconds(60));
    EXPECT_EQ(count->whole, beforeLock + 1);
    EXPECT_EQ(controller->state().phase(), TransferPhase::error);
}

// Refresh while the phone is listed: the listing begun first is stopped, not walked to its end beside the new one.
TEST_F(StreamedListingTest, aSearchWhileThePhoneIsListedStopsThatListingAndListsItAnew)
{
    SimulatedDevices::add(slowPhone(2));
    makeWindowController();
    await(controller->refreshDevices());
    ASSERT_TRUE(waitUntil([&] { return controller->listing().running && controller->choice().size() > 0; }));

    await(controller->refreshDevices());
    ASSERT_TRUE(listedAndReady());
    EXPECT_EQ(controller->choice().size(), static_cast<std::size_t>(kFolders * kPairsPerFolder));
    EXPECT_EQ(count->streamed, 2);
    // Two whole walks list the root, the storage, DCIM and every camera folder twice; the first walk stopped short.
    const std::optional<devices::simulated::SimulatedDeviceStats> stats = SimulatedDevices::stats(kPhoneId);
    ASSERT_TRUE(stats);
    const std::uint64_t wholeWalk = 3 + kFolders + 1; // with Downloads
    EXPECT_LT(stats->enumerations, 2 * wholeWalk);
}

TEST_F(StreamedListingTest, aPhonePulledOutWhileItIsListedLeavesNoGroupsAndNoRun)
{
    SimulatedDevices::add(slowPhone(2));
    makeWindowController();
    await(controller->refreshDevices());
    ASSERT_TRUE(waitUntil([&] { return controller->listing().running && controller->choice().size() > 0; }));

    ASSERT_TRUE(SimulatedDevices::remove(kPhoneId));
    controller->takeDeviceEvent(DeviceEvent{.kind = DeviceEventKind::removed, .port = u"usb:001,007"_s});
    ASSERT_TRUE(waitUntil([&] { return controller->deviceStatus() == DeviceStatus::noDevice; }));
    EXPECT_FALSE(controller->listing().running);
    EXPECT_EQ(controller->choice().size(), 0u);
    EXPECT_FALSE(controller->summary());
    EXPECT_FALSE(controller->canStart());
    await(controller->startTransfer());
    EXPECT_EQ(controller->state().phase(), TransferPhase::idle);
    // The host's walk that was cut short ends, and what it still sends changes nothing.
    QTest::qWait(300);
    EXPECT_EQ(count->streamed, 1);
    EXPECT_EQ(controller->choice().size(), 0u);
    EXPECT_EQ(controller->deviceStatus(), DeviceStatus::noDevice);
}

// However far the walk begun at start is when the window asks, the window gets every file once, in the walk's order,
// as a listing of its own would give them; a walk of another claim on the phone, or ended too long ago, is not taken.
TEST_F(StreamedListingTest, theFirstStreamedListingTakesTheEarlyWalkOverWhereverItIs)
{
    enum class Asks { beforeItsFirstSlice, midWalk, afterItEnded, afterItWentStale, inANewSession, afterADeletion };
    const struct {
        const char *name;
        Asks asks;
        std::uint32_t describeDelayMs; // slow enough to be asked mid-walk
        std::uint64_t walksByFirstListing; // whole walks the phone has seen once the first listing replied
    } cases[] = {
        {"before its first slice", Asks::beforeItsFirstSlice, 0, 1},
        {"mid-walk", Asks::midWalk, 1, 1},
        {"after it ended", Asks::afterItEnded, 0, 1},
        {"after it went stale", Asks::afterItWentStale, 0, 2},
        // Plugged out and in again: the phone seen now has been walked by the listing alone.
        {"in a new session", Asks::inANewSession, 0, 1},
        {"after a deletion", Asks::afterADeletion, 0, 2},
    };
    const std::uint64_t wholeWalk = 3 + kFolders + 1; // root, storage, DCIM, the camera folders, Downloads
    const std::size_t allFiles = kFolders * (2 * kPairsPerFolder + 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevices::add(slowPhone(c.describeDelayMs));
        *early = std::make_unique<wpd::WpdEarlyListing>(c.asks == Asks::afterItWentStale ? wpd::WpdEarlyListing::Clock::duration::zero()
                                                                                         : wpd::kWalkReuseWindow);
        const auto probe = std::make_shared<EarlyWalkProbe>();
        std::promise<void> go;
        (*early)->start(kPhoneId, probedWalk(probe, go.get_future().share()));
        if (c.asks != Asks::beforeItsFirstSlice)
            go.set_value();
        if (c.asks == Asks::midWalk) {
            ASSERT_TRUE(waitUntil([&] { return probe->slices >= 5; }));
            ASSERT_FALSE(probe->ended);
        } else if (c.asks != Asks::beforeItsFirstSlice) {
            ASSERT_TRUE(waitUntil([&] { return probe->ended.load(); }, std::chrono::seconds(30)));
        }
        if (c.asks == Asks::inANewSession)
            SimulatedDevices::add(slowPhone(c.describeDelayMs));
        if (c.asks == Asks::afterADeletion) {
            const protocol::WpdDeleteResult deleted = wpd::WpdDeleteObject(kPhoneId, probe->firstFile);
            ASSERT_EQ(deleted.status, protocol::kTransferOk) << deleted.error;
        }
        const std::size_t files = c.asks == Asks::afterADeletion ? allFiles - 1 : allFiles;

        StreamedOutcome first;
        QCoro::Task<app::DeviceListing> asked = channel.enumerateMediaStreaming(QString::fromStdString(kPhoneId), u"home"_s, first.collector());
        if (c.asks == Asks::beforeItsFirstSlice) {
            // The listing has the phone open and waits for the walk, which has not opened it yet.
            ASSERT_TRUE(waitUntil([&] { return SimulatedDevices::stats(kPhoneId)->opens >= 1; }));
            QTest::qWait(50);
            EXPECT_EQ(probe->slices, 0);
            go.set_value();
        }
        first.take(await(std::move(asked), std::chrono::seconds(60)));
        EXPECT_EQ(SimulatedDevices::stats(kPhoneId)->enumerations, c.walksByFirstListing * wholeWalk);

        StreamedOutcome again;
        again.take(await(channel.enumerateMediaStreaming(QString::fromStdString(kPhoneId), u"again"_s, again.collector()),
                         std::chrono::seconds(60)));
        EXPECT_EQ(SimulatedDevices::stats(kPhoneId)->enumerations, (c.walksByFirstListing + 1) * wholeWalk)
            << "a second listing walks the phone anew";

        EXPECT_EQ(first.objectIds.size(), files);
        EXPECT_EQ(first.objectIds, again.objectIds);
        EXPECT_EQ(first.foldersListed, again.foldersListed);
        EXPECT_EQ(first.streamed, static_cast<std::int64_t>(first.sliceFiles));
        EXPECT_EQ(first.streamed, again.streamed);
        EXPECT_TRUE(std::ranges::all_of(first.streams, [](const QString &stream) { return stream == u"home"_s; }));
        // One slice a folder, none lost or sent twice.
        for (std::size_t i = 0; i < first.foldersListed.size(); ++i)
            EXPECT_EQ(first.foldersListed[i], static_cast<std::int64_t>(i + 1));
    }
}

TEST_F(StreamedListingTest, aListingOfAnotherPhoneLeavesTheEarlyWalkToItsOwnPhone)
{
    SimulatedDevices::add(slowPhone(1));
    SimulatedDevice other;
    other.id = "other-phone";
    other.files = {SimulatedFile::withSize("DCIM/100APPLE/IMG_0001.JPG", 10), SimulatedFile::withSize("DCIM/100APPLE/IMG_0002.JPG", 10)};
    SimulatedDevices::add(other);
    const auto probe = std::make_shared<EarlyWalkProbe>();
    std::promise<void> go;
    go.set_value();
    (*early)->start(kPhoneId, probedWalk(probe, go.get_future().share()));
    ASSERT_TRUE(waitUntil([&] { return probe->slices >= 1; }));

    StreamedOutcome ofOther;
    ofOther.take(await(channel.enumerateMediaStreaming(u"other-phone"_s, u"home"_s, ofOther.collector())));
    const app::DeviceListing otherWhole = await(channel.enumerateMedia(u"other-phone"_s));
    EXPECT_EQ(QSet<QString>(ofOther.objectIds.begin(), ofOther.objectIds.end()), objectIdsOf(otherWhole.items));
    EXPECT_EQ(ofOther.objectIds.size(), 2u);

    StreamedOutcome ofPhone;
    ofPhone.take(await(channel.enumerateMediaStreaming(QString::fromStdString(kPhoneId), u"home"_s, ofPhone.collector()),
                       std::chrono::seconds(60)));
    EXPECT_EQ(ofPhone.objectIds.size(), static_cast<std::size_t>(kFolders * (2 * kPairsPerFolder + 1)));
    EXPECT_EQ(SimulatedDevices::stats(kPhoneId)->enumerations, 3u + kFolders + 1) << "the phone's listing took its walk";
}

TEST_F(StreamedListingTest, stoppingTheListingThatTookTheEarlyWalkStopsTheWalk)
{
    SimulatedDevices::add(slowPhone(2));
    const auto probe = std::make_shared<EarlyWalkProbe>();
    std::promise<void> go;
    go.set_value();
    (*early)->start(kPhoneId, probedWalk(probe, go.get_future().share()));
    ASSERT_TRUE(waitUntil([&] { return probe->slices >= 2; }));

    bool asked = false;
    StreamedOutcome outcome;
    auto collect = outcome.collector();
    auto onSlice = [&](app::ListingSlice slice) {
        if (!asked && !slice.items.empty()) {
            asked = true;
            [[maybe_unused]] auto stopping = channel.cancelListing(u"let-go"_s);
        }
        collect(std::move(slice));
    };
    QCoro::Task<app::DeviceListing> listing = channel.enumerateMediaStreaming(QString::fromStdString(kPhoneId), u"let-go"_s, onSlice);
    EXPECT_THROW(await(std::move(listing), std::chrono::seconds(60)), engine::BridgeError);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(waitUntil([&] { return probe->ended.load(); }));
    EXPECT_LT(SimulatedDevices::stats(kPhoneId)->enumerations, 3u + kFolders + 1) << "the walk stopped short";
}

} // namespace
} // namespace tarvane::host
