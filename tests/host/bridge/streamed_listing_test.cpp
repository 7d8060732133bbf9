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
#include "support/async_test.h"
#include "tests/host/bridge/window_stand_in.h"

#include <QSet>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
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

WpdOperations countedOperations(const std::shared_ptr<ListingCount> &count)
{
    WpdOperations operations = RealWpdOperations();
    operations.enumerateMedia = [count](const std::string &id) {
        ++count->whole;
        return wpd::WpdEnumerateMedia(id);
    };
    operations.enumerateMediaStreaming = [count](const std::string &id, const wpd::WpdSliceSink &sink, const std::atomic_bool &stop) {
        ++count->streamed;
        return wpd::WpdEnumerateMediaStreaming(id, sink, stop);
    };
    return operations;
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
        window.handler = std::make_unique<WpdChannelHandler>(link.hostEnd(), &window, countedOperations(count));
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

} // namespace
} // namespace tarvane::host
