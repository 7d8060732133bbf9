// A generated phone seen through the real device layer, and grouped as a transfer groups it.
#include "app/services/device_client/device_records.h"
#include "app/models/media_grouper.h"
#include "host/wpd/wpd_operations.h"
#include "protocol/bridge_protocol.h"
#include "tools/sample_device/sample_plan.h"
#include "tools/sample_device/sample_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace Qt::StringLiterals;
using namespace tarvane;

namespace {

// What the phone's camera folders hold, counted straight from the files on disk.
struct DiskCounts {
    // Everything starts at zero because counting only adds. The kinds share one type, so a single
    // kind of member pointer can name any of them; bytes sums the files of all kinds, sidecars and
    // others included.
    std::int64_t photos = 0, videos = 0, screenshots = 0, sidecars = 0, others = 0, bytes = 0;
};

// Works from the files alone, without the device layer, so its totals are an independent measure
// for the scan. A folder that is missing or empty gives zeros.
DiskCounts countCameraFiles(const QString &dcim)
{
    // Each extension leads to the counter it raises; a PNG counts as a screenshot and not as a
    // photo.
    static const std::map<QString, std::int64_t DiskCounts::*> byExtension{
        {u"heic"_s, &DiskCounts::photos}, {u"jpg"_s, &DiskCounts::photos},   {u"png"_s, &DiskCounts::screenshots},
        {u"mov"_s, &DiskCounts::videos},  {u"mp4"_s, &DiskCounts::videos},  {u"aae"_s, &DiskCounts::sidecars},
    };
    DiskCounts counts;
    QDirIterator it(dcim, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        // The suffix is lowered first: "IMG_0001.HEIC" gives "heic" and raises photos, while an
        // extension not in the map raises others.
        const auto kind = byExtension.find(file.suffix().toLower());
        ++(counts.*(kind == byExtension.end() ? &DiskCounts::others : kind->second));
        counts.bytes += file.size();
    }
    return counts;
}

// Gathers the primary file, the paired movie if there is one and the extras into a set, so that a
// unit compares with a planned capture whatever the order of its files.
std::set<QString> namesOf(const app::MediaUnit &unit)
{
    std::set<QString> names{unit.primary().name()};
    if (unit.paired())
        names.insert(unit.paired()->name());
    for (const app::MediaItem &extra : unit.extras())
        names.insert(extra.name());
    return names;
}

// A phone of 45 captures in folders of 30 files, small enough to list and copy in a test.
sample::SampleOptions smallPhoneIn(const QTemporaryDir &dir)
{
    sample::SampleOptions options;
    // The phone lives below the caller's temporary folder, so dir has to outlive every use of the
    // device.
    options.outDir = dir.filePath(u"phone"_s);
    options.count = 45;
    options.sizeScale = 0.01;
    // A fixed seed, so that planning twice from these options gives the same captures and names.
    options.seed = 11;
    // Fewer than the 45 captures, so the files spill into a second camera folder, which the fault
    // test relies on.
    options.filesPerFolder = 30;
    return options;
}

// The sample phone as the device list shows it; none (and why in error) when it is not there.
std::optional<protocol::WpdDeviceEntry> listedSamplePhone(std::string &error)
{
    const auto devices = wpd::WpdListDevices(error);
    const auto phone = std::find_if(devices.begin(), devices.end(),
                                    [](const protocol::WpdDeviceEntry &entry) { return entry.friendlyName == "Sample iPhone"; });
    // The entry is copied out because the list it points into ends with this function.
    return phone == devices.end() ? std::nullopt : std::optional(*phone);
}

} // namespace

TEST(SampleDeviceThroughDeviceLayer, scansToTheFilesOnDiskAndGroupsIntoOneUnitPerCapture)
{
    QTemporaryDir dir;
    const sample::SampleOptions options = smallPhoneIn(dir);
    const sample::SamplePlan plan = sample::planSample(options);
    ASSERT_TRUE(sample::writeSample(plan, options.outDir).error.isEmpty());
    // Set once the files are written and before devices are listed, since the listing is to find
    // the phone in this folder.
    qputenv("TARVANE_SIMULATED_DEVICES", QFile::encodeName(options.outDir));

    std::string error;
    const std::optional<protocol::WpdDeviceEntry> phone = listedSamplePhone(error);
    // A hard stop, since everything below reads the entry.
    ASSERT_TRUE(phone) << error;
    EXPECT_TRUE(phone->isApple);

    // The scan counts the camera folders only: the Downloads folder beside DCIM stays out.
    const protocol::WpdScanReport report = wpd::WpdScanMedia(phone->id);
    const DiskCounts disk = countCameraFiles(options.outDir + u"/storage/DCIM"_s);
    EXPECT_EQ(report.status, protocol::kScanOk) << report.error;
    EXPECT_TRUE(report.dcimFound);
    EXPECT_EQ(report.photos, disk.photos);
    EXPECT_EQ(report.videos, disk.videos);
    EXPECT_EQ(report.screenshots, disk.screenshots);
    EXPECT_EQ(report.sidecars, disk.sidecars);
    EXPECT_EQ(report.others, disk.others);
    // Keeps the comparison of others from passing as 0 with 0: the sample must hold files of no
    // known kind.
    EXPECT_GT(report.others, 0);
    EXPECT_EQ(report.totalBytes, disk.bytes);

    protocol::WpdMediaListing listing = wpd::WpdEnumerateMedia(phone->id);
    ASSERT_TRUE(listing.error.empty()) << listing.error;
    // The listing goes into the protocol's map and is read back from it, so the items are those
    // the application would receive and not the device layer's own. It is moved from here, which
    // is why its error is checked first.
    const std::vector<app::MediaItem> items =
        app::reply::listingOf(*protocol::mediaListingMap(std::move(listing)).getIf<engine::EncodableMap>()).items;
    // Sidecars are items of the listing; the other files, which the scan does count, are not.
    EXPECT_EQ(std::int64_t(items.size()), disk.photos + disk.videos + disk.screenshots + disk.sidecars);

    // Each capture comes back as exactly one unit with exactly its files; live photos pair their movie.
    std::map<std::pair<QString, std::set<QString>>, const sample::PlannedCapture *> captures;
    for (const sample::PlannedCapture &capture : plan.captures) {
        const std::set<QString> names(capture.mediaNames.begin(), capture.mediaNames.end());
        // The key is the last folder name and the full set of files: "DCIM/100APPLE" becomes
        // "100APPLE", which is the form parentPath has. The pointers lead into plan, so its
        // captures must not change while the map is used.
        captures[{QFileInfo(capture.folder).fileName(), names}] = &capture;
    }
    const std::vector<app::MediaUnit> units = app::MediaGrouper::group(items);
    EXPECT_EQ(units.size(), std::size_t(plan.captures.size()));
    int undatedUnits = 0;
    for (const app::MediaUnit &unit : units) {
        // The whole set has to match, so a unit with a file too many or too few finds no capture.
        const auto found = captures.find({unit.primary().parentPath(), namesOf(unit)});
        // Must stop the test, as found is dereferenced below.
        ASSERT_NE(found, captures.end()) << unit.primary().name().toStdString();
        const sample::CaptureKind kind = found->second->kind;
        // An edited live photo still has its movie, so both kinds must come back paired, and no
        // other kind may.
        const bool live = kind == sample::CaptureKind::livePhoto || kind == sample::CaptureKind::editedLivePhoto;
        EXPECT_EQ(unit.paired().has_value(), live) << unit.primary().name().toStdString();
        EXPECT_EQ(unit.primary().date().has_value(), found->second->hasDate) << unit.primary().name().toStdString();
        undatedUnits += unit.primary().date() ? 0 : 1;
        // Taken out once matched, so a second unit made of the same files would fail the lookup;
        // found is not valid after this.
        captures.erase(found);
    }
    // A capture left over is one that no unit matched.
    EXPECT_TRUE(captures.empty());
    // Makes sure the date check above also met captures without a date.
    EXPECT_GT(undatedUnits, 0);
}

TEST(SampleDeviceThroughDeviceLayer, listingFaultsGivenToTheToolReachTheApplicationsListing)
{
    QTemporaryDir dir;
    sample::SampleOptions options = smallPhoneIn(dir);
    // Planned without faults first, only to learn a file name that the fault can then point at.
    const sample::SamplePlan healthy = sample::planSample(options);
    const auto inSecondFolder = std::find_if(healthy.captures.begin(), healthy.captures.end(),
                                             [](const sample::PlannedCapture &c) { return c.folder == u"DCIM/101APPLE"_s; });
    ASSERT_NE(inSecondFolder, healthy.captures.end());
    const QString undescribed = inSecondFolder->mediaNames.first();
    // The first camera folder stops listing after three children; one file of the second gives its name only.
    const sample::FaultsResult faults =
        sample::parseFaults(u"listingBreaksAfter=DCIM/100APPLE:3,unreadableDetails=DCIM/101APPLE/"_s + undescribed);
    ASSERT_TRUE(faults.error.isEmpty()) << faults.error.toStdString();
    options.faults = faults.faults;
    // Planned again, now with the faults; the seed is unchanged, so the chosen file is still in
    // the second folder.
    ASSERT_TRUE(sample::writeSample(sample::planSample(options), options.outDir).error.isEmpty());
    qputenv("TARVANE_SIMULATED_DEVICES", QFile::encodeName(options.outDir));

    std::string error;
    const std::optional<protocol::WpdDeviceEntry> phone = listedSamplePhone(error);
    ASSERT_TRUE(phone) << error;
    protocol::WpdMediaListing listing = wpd::WpdEnumerateMedia(phone->id);
    ASSERT_TRUE(listing.error.empty()) << listing.error;
    const app::DeviceListing read =
        app::reply::listingOf(*protocol::mediaListingMap(std::move(listing)).getIf<engine::EncodableMap>());

    std::map<QString, std::int64_t> listedPerFolder;
    for (const app::MediaItem &item : read.items) {
        // One folder broke off and the other has a file without details, yet both count as not
        // listed whole, and each of their items has to say so, even those that were read well.
        const bool broken = item.parentPath() == u"100APPLE"_s || item.parentPath() == u"101APPLE"_s;
        EXPECT_EQ(item.folderListedWhole(), !broken) << item.parentPath().toStdString() << "/" << item.name().toStdString();
        EXPECT_NE(item.name(), undescribed);
        ++listedPerFolder[item.parentPath()];
    }
    // One for the folder that broke off and one for the file that gave only its name.
    EXPECT_EQ(read.unreadable.count, 2);
    // Both sizes are settled before the loop, which indexes the two lists together.
    ASSERT_EQ(read.unreadable.paths.size(), 2);
    ASSERT_EQ(read.unreadable.listedInPath.size(), 2u);
    for (qsizetype i = 0; i < read.unreadable.paths.size(); ++i) {
        // The part after the last slash: "/Internal Storage/DCIM/100APPLE" gives "100APPLE", the
        // key used in listedPerFolder.
        const QString folder = read.unreadable.paths[i].section(u'/', -1);
        EXPECT_TRUE(read.unreadable.paths[i] == u"/Internal Storage/DCIM/"_s + folder) << read.unreadable.paths[i].toStdString();
        // The count reported for a folder must equal the items that really arrived from it; a
        // folder with none reads as 0 from the map.
        EXPECT_EQ(read.unreadable.listedInPath[std::size_t(i)], listedPerFolder[folder]) << folder.toStdString();
    }
    // At most three and not exactly three, because a child read before the break may be a file
    // that is not listed as an item.
    EXPECT_LE(listedPerFolder[u"100APPLE"_s], 3);
    // One file without details must not cost the folder its other files.
    EXPECT_GT(listedPerFolder[u"101APPLE"_s], 0);
    // Only the single file is named as an object; the folder that broke off appears among the
    // paths alone.
    EXPECT_EQ(read.unreadable.objects, QStringList{u"/Internal Storage/DCIM/101APPLE/"_s + undescribed});
    // The environment belongs to the process and outlasts the test, while the folder it names is
    // removed together with dir.
    qunsetenv("TARVANE_SIMULATED_DEVICES");
}
