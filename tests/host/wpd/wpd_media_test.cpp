// Scanning and enumerating media: the camera folder rule, counts, listings, dates and failures.
#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_operations.h"

#include "simulated_phone.h"

#include <algorithm>
#include <optional>
#include <set>

namespace tarvane::wpd {
namespace {

using namespace test;
using namespace devices;

// Builds simulated phones from lists of files, adds faults where needed and compares what
// WpdScanMedia counts with what WpdEnumerateMedia lists. Both follow the same rule: with a camera
// folder only its contents count, without one the whole storage does. The listing also accounts
// for what it could not read, in a total, in capped lists of folders and objects, and in indexes
// of items whose folder is incomplete. Tables of cases clear SimulatedDevices before each case,
// and many tests end by checking that the phone was released.
class WpdMediaTest : public SimulatedDeviceTest {};

// Keeps the listing's order, so a comparison with the result checks the order of the walk as well.
std::vector<std::string> names(const protocol::WpdMediaListing &listing)
{
    std::vector<std::string> result;
    for (const auto &item : listing.items)
        result.push_back(item.name);
    return result;
}

// The names of the listed items at these indexes, sorted.
std::vector<std::string> namesAt(const protocol::WpdMediaListing &listing, const std::vector<std::int64_t> &indexes)
{
    std::vector<std::string> result;
    // An index past the end makes at() throw, and a negative one turns into a huge number in the
    // cast and throws too, so a bad index fails the test.
    for (std::int64_t index : indexes)
        result.push_back(listing.items.at(static_cast<std::size_t>(index)).name);
    std::sort(result.begin(), result.end());
    return result;
}

// The listing's unreadable objects with the simulated ids left out: "(object o17)" reads "(object)".
std::vector<std::string> withoutIds(std::vector<std::string> objects)
{
    for (std::string &object : objects) {
        // Everything from "(object " to the end is replaced, so the folder path before it stays
        // comparable. Objects listed under a real name pass through unchanged.
        if (const auto at = object.find("(object "); at != std::string::npos)
            object.replace(at, std::string::npos, "(object)");
    }
    return objects;
}

// One file for each count the scan keeps: a photo, a video, a sidecar, a screenshot (the PNG) and
// another file.
SimulatedDevice cameraRoll()
{
    return phone({sized("DCIM/100APPLE/IMG_0001.HEIC", 1000), sized("DCIM/100APPLE/IMG_0001.MOV", 3000),
                  sized("DCIM/100APPLE/IMG_0001.AAE", 20), sized("DCIM/100APPLE/IMG_0002.PNG", 400),
                  sized("DCIM/100APPLE/notes.txt", 5)});
}

TEST_F(WpdMediaTest, cameraRollIsCountedAndListedWithItsFolderName)
{
    SimulatedDevices::add(cameraRoll());
    const auto report = WpdScanMedia("phone");
    EXPECT_EQ(report.status, protocol::kScanOk);
    EXPECT_TRUE(report.dcimFound);
    EXPECT_EQ(report.photos, 1);
    EXPECT_EQ(report.videos, 1);
    EXPECT_EQ(report.sidecars, 1);
    EXPECT_EQ(report.screenshots, 1);
    EXPECT_EQ(report.others, 1);
    // 1000 + 3000 + 20 + 400 + 5: the text file's bytes count as well, though it is not among the
    // listed items below.
    EXPECT_EQ(report.totalBytes, 4425);
    EXPECT_EQ(report.storageChildren, std::vector<std::string>{"DCIM"});
    EXPECT_EQ(report.hresult, 0);
    EXPECT_EQ(report.error, "");
    expectReleased("phone");

    const auto listing = WpdEnumerateMedia("phone");
    EXPECT_EQ(listing.error, "");
    // Four items against five counted files, because notes.txt is no media. The sidecar and the
    // screenshot are listed.
    EXPECT_EQ(names(listing), (std::vector<std::string>{"IMG_0001.HEIC", "IMG_0001.MOV", "IMG_0001.AAE", "IMG_0002.PNG"}));
    for (const auto &item : listing.items) {
        EXPECT_EQ(item.parentPath, "100APPLE");
        EXPECT_LE(item.objectId.size(), 11u);
    }
    EXPECT_EQ(listing.items[1].size, 3000);
    expectReleased("phone");
}

TEST_F(WpdMediaTest, cameraFolderDecidesWhichFilesCount)
{
    // Files that are no media count, and are named, where the media do: they are what a transfer leaves behind.
    struct Case {
        const char *name;
        std::vector<SimulatedFile> files;
        bool dcimFound;
        std::int64_t photos;
        // In walk order, not sorted. Items of a folder come before those of its subfolders, and of
        // two sibling folders the later one is walked first.
        std::vector<std::string> listed;
        // Empty by default, so a case that names none expects none.
        std::vector<std::string> others = {};
    };
    // In the second case a.jpg is the only photo, as c.png counts as a screenshot and b.mov as a
    // video, so one photo stands beside three listed items. The folder name must match "dcim" as a
    // whole but in any case: "Dcim" inside Backup hides Backup/y.JPG, while "DCIM1" and "my dcim"
    // hide nothing. b.JPG in 101APPLE comes before a.JPG in 100APPLE because the later folder is
    // walked first.
    const Case cases[] = {
        {"Downloads beside DCIM is left out",
         {sized("DCIM/100APPLE/IMG_1.JPG", 1), sized("Downloads/a.jpg", 1), sized("Downloads/recipe.txt", 1)}, true, 1, {"IMG_1.JPG"}},
        {"no dcim anywhere: every file counts",
         {sized("Photos/a.jpg", 1), sized("Photos/Sub/b.mov", 1), sized("c.png", 1), sized("d.txt", 1)}, false, 1,
         {"c.png", "a.jpg", "b.mov"}, {"/Internal Storage/d.txt"}},
        {"Dcim nested in another folder counts, in any case",
         {sized("Backup/Dcim/x.JPG", 1), sized("Backup/y.JPG", 1), sized("Backup/y.XMP", 1)}, true, 1, {"x.JPG"}},
        {"DCIM1 and my dcim are not camera folders",
         {sized("DCIM1/a.JPG", 1), sized("my dcim/b.JPG", 1)}, false, 2, {"b.JPG", "a.JPG"}},
        {"both 100APPLE and 101APPLE lie below DCIM",
         {sized("DCIM/100APPLE/a.JPG", 1), sized("DCIM/101APPLE/b.JPG", 1)}, true, 2, {"b.JPG", "a.JPG"}},
        {"an editor's .XMP files and a note beside the photos",
         {sized("DCIM/100APPLE/IMG_0001.HEIC", 1), sized("DCIM/100APPLE/IMG_0001.XMP", 1), sized("DCIM/100APPLE/IMG_0002.JPG", 1),
          sized("DCIM/100APPLE/IMG_0002.xmp", 1), sized("DCIM/100APPLE/notes.txt", 1), sized("DCIM/README", 1)},
         true, 2, {"IMG_0001.HEIC", "IMG_0002.JPG"},
         {"/Internal Storage/DCIM/README", "/Internal Storage/DCIM/100APPLE/IMG_0001.XMP",
          "/Internal Storage/DCIM/100APPLE/IMG_0002.xmp", "/Internal Storage/DCIM/100APPLE/notes.txt"}},
    };
    for (const auto &c : cases) {
        SimulatedDevices::clear();
        SimulatedDevices::add(phone(c.files));
        const auto report = WpdScanMedia("phone");
        EXPECT_EQ(report.dcimFound, c.dcimFound) << c.name;
        EXPECT_EQ(report.photos, c.photos) << c.name;
        // The scan gives only a number for these files, while the listing gives their paths too;
        // both must agree with the case.
        EXPECT_EQ(report.others, std::ssize(c.others)) << c.name;
        const auto listing = WpdEnumerateMedia("phone");
        EXPECT_EQ(names(listing), c.listed) << c.name;
        EXPECT_EQ(listing.otherFiles, c.others) << c.name;
        EXPECT_EQ(listing.otherFilesCount, std::ssize(c.others)) << c.name;
    }
}

TEST_F(WpdMediaTest, otherFilesNameTheFirstThousandOfThoseThatCount)
{
    // More than can be named in the camera folder; with many more beside it, which must not use up the names.
    const std::size_t many = protocol::kOtherFilesShown + 2;
    std::vector<SimulatedFile> files{sized("DCIM/100APPLE/IMG_0001.JPG", 1)};
    for (std::size_t i = 0; i < many; ++i) {
        files.push_back(sized("Downloads/note" + std::to_string(i) + ".txt", 1));
        files.push_back(sized("DCIM/100APPLE/IMG_" + std::to_string(1000 + i) + ".XMP", 1));
    }
    SimulatedDevices::add(phone(files));
    EXPECT_EQ(WpdScanMedia("phone").others, static_cast<std::int64_t>(many));
    const auto listing = WpdEnumerateMedia("phone");
    EXPECT_EQ(listing.items.size(), 1u);
    EXPECT_EQ(listing.otherFilesCount, static_cast<std::int64_t>(many));
    // Asserted at exactly the limit; the full count stands in otherFilesCount, so the two files
    // left unnamed are still known of.
    ASSERT_EQ(listing.otherFiles.size(), protocol::kOtherFilesShown);
    EXPECT_TRUE(std::ranges::all_of(listing.otherFiles, [](const std::string &path) {
        return path.starts_with("/Internal Storage/DCIM/100APPLE/IMG_") && path.ends_with(".XMP");
    }));
    // A set drops duplicates, so an equal size shows that no path was named twice.
    EXPECT_EQ(std::set(listing.otherFiles.begin(), listing.otherFiles.end()).size(), protocol::kOtherFilesShown);
    expectReleased("phone");
}

TEST_F(WpdMediaTest, filesAtTheDeviceRootAreNeitherCountedNorListed)
{
    auto device = phone({sized("DCIM/a.JPG", 10)});
    // These lie beside the storage and not in it. Were root.JPG counted, there would be 2 photos
    // and 109 bytes.
    device.rootFiles = {sized("root.JPG", 99)};
    SimulatedDevices::add(device);
    const auto report = WpdScanMedia("phone");
    EXPECT_EQ(report.photos, 1);
    EXPECT_EQ(report.totalBytes, 10);
    EXPECT_EQ(names(WpdEnumerateMedia("phone")), std::vector<std::string>{"a.JPG"});
}

TEST_F(WpdMediaTest, storageChildrenShowsTheFirstTwelveInWalkOrder)
{
    std::vector<SimulatedFile> files;
    // Added in numerical order, which the report has to keep. Sorted by name, file10 to file19
    // would follow file1, and the twelfth would be file19.JPG instead of file11.JPG.
    for (int i = 0; i < 20; ++i)
        files.push_back(sized("file" + std::to_string(i) + ".JPG", 1));
    SimulatedDevices::add(phone(files));
    const auto report = WpdScanMedia("phone");
    EXPECT_EQ(report.status, protocol::kScanOk);
    ASSERT_EQ(report.storageChildren.size(), 12u);
    EXPECT_EQ(report.storageChildren.front(), "file0.JPG");
    EXPECT_EQ(report.storageChildren.back(), "file11.JPG");
    // The limit of twelve applies to the names shown and not to the count.
    EXPECT_EQ(report.photos, 20);
}

TEST_F(WpdMediaTest, emptyOrMissingStorageIsReportedAndListsNothing)
{
    struct Case {
        const char *name;
        bool noStorage, emptyStorage;
        std::int32_t status;
    };
    for (const Case &c : {Case{"no storage", true, false, protocol::kScanNoStorage},
                          Case{"empty storage", false, true, protocol::kScanEmptyStorage}}) {
        SimulatedDevices::clear();
        // The phone keeps its files in both cases, so an empty result comes from the fault alone.
        auto device = cameraRoll();
        device.faults.noStorage = c.noStorage;
        device.faults.emptyStorage = c.emptyStorage;
        SimulatedDevices::add(device);
        const auto report = WpdScanMedia("phone");
        EXPECT_EQ(report.status, c.status) << c.name;
        // Neither case is an error: the scan tells them apart by status, and the error texts of
        // scan and listing both stay empty.
        EXPECT_EQ(report.error, "") << c.name;
        EXPECT_FALSE(report.dcimFound) << c.name;
        EXPECT_TRUE(report.storageChildren.empty()) << c.name;
        const auto listing = WpdEnumerateMedia("phone");
        EXPECT_TRUE(listing.items.empty()) << c.name;
        EXPECT_EQ(listing.error, "") << c.name;
        expectReleased("phone");
    }
}

TEST_F(WpdMediaTest, lockedPhoneIsAccessDeniedForTheScanAndAnErrorForTheListing)
{
    auto device = cameraRoll();
    device.faults.openHresult = hr::kAccessDenied;
    SimulatedDevices::add(device);
    const auto report = WpdScanMedia("phone");
    EXPECT_EQ(report.status, protocol::kScanAccessDenied);
    EXPECT_EQ(report.hresult, hr::kAccessDenied);
    // Refused access has a status of its own in the scan, so no text goes with it. The listing
    // puts the same failure into its error text below, and both carry the code.
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.photos, 0);
    const auto listing = WpdEnumerateMedia("phone");
    EXPECT_EQ(listing.error, "Open device failed (HRESULT 0x80070005)");
    EXPECT_EQ(listing.hresult, hr::kAccessDenied);
    EXPECT_TRUE(listing.items.empty());
    expectReleased("phone");
}

TEST_F(WpdMediaTest, failingStepsAreNamedInTheScanAndTheListing)
{
    struct Case {
        const char *name;
        void (*inject)(devices::simulated::SimulatedFaults &);
        std::string scanError;
        std::string listError;
    };
    // The two texts differ where a step before the open fails: the scan names that step, while the
    // listing speaks of the open and gives the same code. From the open onwards both use the same
    // words. The last two cases share one text because content and properties are prepared as one
    // step.
    const Case cases[] = {
        {"apartment", [](auto &f) { f.apartmentHresult = hr::kOutOfMemory; }, "COM initialisation failed",
         "COM initialisation failed"},
        {"client values", [](auto &f) { f.createValuesHresult = hr::kOutOfMemory; },
         "Create client values failed (HRESULT 0x8007000E)", "Open device failed (HRESULT 0x8007000E)"},
        {"device object", [](auto &f) { f.createDeviceHresult = hr::kFail; },
         "Create PortableDevice failed (HRESULT 0x80004005)", "Open device failed (HRESULT 0x80004005)"},
        {"open", [](auto &f) { f.openHresult = hr::kGeneralFailure; }, "Open device failed (HRESULT 0x8007001F)",
         "Open device failed (HRESULT 0x8007001F)"},
        {"content", [](auto &f) { f.contentHresult = hr::kFail; }, "Prepare content access failed (HRESULT 0x80004005)",
         "Prepare content access failed (HRESULT 0x80004005)"},
        {"properties", [](auto &f) { f.propertiesHresult = hr::kUnexpected; },
         "Prepare content access failed (HRESULT 0x8000FFFF)", "Prepare content access failed (HRESULT 0x8000FFFF)"},
    };
    for (const auto &c : cases) {
        SimulatedDevices::clear();
        auto device = cameraRoll();
        c.inject(device.faults);
        SimulatedDevices::add(device);
        const auto report = WpdScanMedia("phone");
        EXPECT_EQ(report.status, protocol::kScanError) << c.name;
        EXPECT_EQ(report.error, c.scanError) << c.name;
        // One check for both values: the sum is zero when neither files nor bytes were counted
        // before the failure.
        EXPECT_EQ(report.photos + report.totalBytes, 0) << c.name;
        EXPECT_FALSE(report.dcimFound) << c.name;
        const auto listing = WpdEnumerateMedia("phone");
        EXPECT_EQ(listing.error, c.listError) << c.name;
        EXPECT_TRUE(listing.items.empty()) << c.name;
        // The apartment failure gives no code in its text, so none is asked for. In the other
        // cases scan and listing must report the same nonzero code.
        if (c.scanError != "COM initialisation failed") {
            EXPECT_NE(listing.hresult, 0) << c.name;
            EXPECT_EQ(report.hresult, listing.hresult) << c.name;
        }
        expectReleased("phone");
    }
}

TEST_F(WpdMediaTest, unreadablePartsOfTheTreeArePassedOver)
{
    auto device = phone({sized("DCIM/100APPLE/a.JPG", 1), sized("DCIM/100APPLE/b.JPG", 1), sized("DCIM/100APPLE/c.JPG", 1),
                         sized("DCIM/101APPLE/d.JPG", 1), sized("DCIM/102APPLE/e.JPG", 1), sized("DCIM/102APPLE/f.JPG", 1)});
    device.faults.unlistableFolders = {"DCIM/101APPLE"};
    // The number says how many children come through before the listing breaks off: a.JPG and
    // b.JPG do, c.JPG is lost.
    device.faults.listingBreaksAfter["DCIM/100APPLE"] = 2;
    device.faults.unreadableObjects = {"DCIM/102APPLE/e.JPG"};
    SimulatedDevices::add(device);
    // Two photos from 100APPLE, none from 101APPLE, which cannot be listed, and f.JPG from
    // 102APPLE. The scan still succeeds in counting what it can reach.
    EXPECT_EQ(WpdScanMedia("phone").photos, 3);
    const auto listing = WpdEnumerateMedia("phone");
    auto listed = names(listing);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.JPG", "b.JPG", "f.JPG"}));
    // The listing says so: one count for each folder or object, each folder named once.
    EXPECT_EQ(listing.unreadable, 3);
    auto paths = listing.unreadablePaths;
    // Sorted here because this test is about which folders are named and not about the order in
    // which the walk met them.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/Internal Storage/DCIM/100APPLE", "/Internal Storage/DCIM/101APPLE",
                                               "/Internal Storage/DCIM/102APPLE"}));
    expectReleased("phone");
}

TEST_F(WpdMediaTest, unreadablePlacesCountWhereMediaCouldBe)
{
    // With a camera folder only what lies in it, or could be it, counts; without one everything does.
    struct Case {
        const char *name;
        std::vector<std::string> files;
        std::vector<std::string> unlistable;
        std::vector<std::string> unreadableObjects;
        // Counts unreadable folders and objects, so it can be higher than the number of paths when
        // one folder holds several.
        std::int64_t count;
        std::vector<std::string> paths;
        std::vector<std::string> objects; // as withoutIds gives them
        // Names of items that were listed, but from a folder in which something else could not be
        // read.
        std::vector<std::string> incomplete;
    };
    // An unreadable object directly in the storage counts although DCIM was found, since it might
    // be a camera folder itself; Other/x, one level deeper in a folder outside DCIM, does not. Two
    // unreadable files in DCIM/A give a count of 2 and two objects, but their folder is named
    // once. The readable c.JPG beside them is marked incomplete. Only items of that same folder
    // are marked: with no camera folder, b.JPG in Pictures is, c.JPG in Other is not.
    const Case cases[] = {
        {"folder beside the camera folder", {"DCIM/a.JPG", "Downloads/b.JPG"}, {"Downloads"}, {}, 0, {}, {}, {}},
        {"folder with no camera folder anywhere", {"Pictures/a.JPG", "Downloads/b.JPG"}, {"Downloads"}, {}, 1, {"/Internal Storage/Downloads"},
         {}, {}},
        {"the storage itself", {"DCIM/a.JPG"}, {""}, {}, 1, {"/Internal Storage"}, {}, {}},
        {"an object in the storage that could be the camera folder", {"DCIM/a.JPG", "Other/b.JPG"}, {}, {"Other"}, 1, {"/Internal Storage"},
         {"/Internal Storage/(object)"}, {}},
        {"an object beside the camera folder's contents", {"DCIM/a.JPG", "Other/x/b.JPG", "Other/c.JPG"}, {}, {"Other/x"}, 0, {}, {}, {}},
        {"a file in the camera folder, twice in one folder", {"DCIM/A/a.JPG", "DCIM/A/b.JPG", "DCIM/A/c.JPG"}, {}, {"DCIM/A/a.JPG", "DCIM/A/b.JPG"},
         2, {"/Internal Storage/DCIM/A"}, {"/Internal Storage/DCIM/A/(object)", "/Internal Storage/DCIM/A/(object)"}, {"c.JPG"}},
        {"files beside an unreadable one with no camera folder", {"Pictures/a.JPG", "Pictures/b.JPG", "Other/c.JPG"}, {}, {"Pictures/a.JPG"},
         1, {"/Internal Storage/Pictures"}, {"/Internal Storage/Pictures/(object)"}, {"b.JPG"}},
    };
    for (const Case &c : cases) {
        SimulatedDevices::clear();
        std::vector<SimulatedFile> files;
        for (const std::string &path : c.files)
            files.push_back(sized(path, 1));
        auto device = phone(files);
        device.faults.unlistableFolders = c.unlistable;
        device.faults.unreadableObjects = c.unreadableObjects;
        SimulatedDevices::add(device);
        const auto listing = WpdEnumerateMedia("phone");
        EXPECT_EQ(listing.error, "") << c.name;
        EXPECT_EQ(listing.unreadable, c.count) << c.name;
        EXPECT_EQ(listing.unreadablePaths, c.paths) << c.name;
        EXPECT_EQ(withoutIds(listing.unreadableObjects), c.objects) << c.name;
        EXPECT_EQ(namesAt(listing, listing.incompleteItems), c.incomplete) << c.name;
        // The two lists run side by side: for each named folder, the number of its items that were
        // listed.
        EXPECT_EQ(listing.unreadableListed.size(), listing.unreadablePaths.size()) << c.name;
        expectReleased("phone");
    }
}

TEST_F(WpdMediaTest, unreadablePathsNameTheFirstFoldersOnly)
{
    std::vector<SimulatedFile> files;
    std::vector<std::string> folders;
    // 25 folders are more than can be named, so the total must go on counting after the names have
    // run out.
    for (int i = 0; i < 25; ++i) {
        folders.push_back("DCIM/" + std::to_string(100 + i) + "APPLE");
        files.push_back(sized(folders.back() + "/a.JPG", 1));
    }
    auto device = phone(files);
    device.faults.unlistableFolders = folders;
    SimulatedDevices::add(device);
    const auto listing = WpdEnumerateMedia("phone");
    EXPECT_TRUE(listing.items.empty());
    EXPECT_EQ(listing.unreadable, 25);
    EXPECT_EQ(listing.unreadablePaths.size(), protocol::kUnreadablePathsShown);
    // Nothing came out of any of these folders, so each named one has a zero, and no item is left
    // to be marked incomplete.
    EXPECT_EQ(listing.unreadableListed, std::vector<std::int64_t>(protocol::kUnreadablePathsShown, 0));
    EXPECT_TRUE(listing.incompleteItems.empty());
}

TEST_F(WpdMediaTest, everyIncompleteFolderMarksItsItemsThoughOnlyTheFirstAreNamed)
{
    // 25 folders, each listing one of its two files before it breaks off, and each with one file that
    // cannot be described: all 25 listed files are marked, 20 folders and 20 objects are named.
    auto device = phone({});
    for (int i = 0; i < 25; ++i) {
        const std::string folder = "DCIM/" + std::to_string(100 + i) + "APPLE";
        for (const char *name : {"/a.JPG", "/b.JPG", "/c.JPG"})
            device.files.push_back(sized(folder + name, 1));
        // After two children a.JPG and b.JPG have come through and c.JPG has not. As a.JPG cannot
        // be described, b.JPG is the one item listed from each folder.
        device.faults.listingBreaksAfter[folder] = 2;
        device.faults.unreadableDetails.push_back(folder + "/a.JPG");
    }
    SimulatedDevices::add(device);
    const auto listing = WpdEnumerateMedia("phone");
    ASSERT_EQ(listing.items.size(), 25u);
    EXPECT_EQ(listing.incompleteItems.size(), 25u);
    // Two for each of the 25 folders: the listing that broke off and the object without details.
    EXPECT_EQ(listing.unreadable, 50);
    EXPECT_EQ(listing.unreadablePaths.size(), protocol::kUnreadablePathsShown);
    // The 1 is b.JPG. Only the named folders have an entry here, while incompleteItems above
    // covers all 25.
    EXPECT_EQ(listing.unreadableListed, std::vector<std::int64_t>(protocol::kUnreadablePathsShown, 1));
    EXPECT_EQ(listing.unreadableUnlisted, std::vector<bool>(protocol::kUnreadablePathsShown, true)) << "each broke off as well";
    ASSERT_EQ(listing.unreadableObjects.size(), protocol::kUnreadableObjectsShown);
    // Each folder adds one path and one object, so both lists name the same folders in the same
    // order. The object ends in its file name and not in an id because only its details are
    // unreadable.
    for (std::size_t i = 0; i < listing.unreadableObjects.size(); ++i)
        EXPECT_EQ(listing.unreadableObjects[i], listing.unreadablePaths[i] + "/a.JPG");
    expectReleased("phone");
}

TEST_F(WpdMediaTest, aListingThatBreaksOffMarksWhatItDidListOfThatFolder)
{
    // 100APPLE holds four media files; 101APPLE is listed whole.
    const std::vector<SimulatedFile> files{sized("DCIM/100APPLE/IMG_0001.HEIC", 1), sized("DCIM/100APPLE/IMG_0001.MOV", 1),
                                           sized("DCIM/100APPLE/IMG_0002.HEIC", 1), sized("DCIM/100APPLE/IMG_0003.JPG", 1),
                                           sized("DCIM/101APPLE/IMG_0100.JPG", 1)};
    const std::string broken = "/Internal Storage/DCIM/100APPLE";
    struct Case {
        const char *name;
        // Empty means the listing does not break at all; zero means that it breaks before the
        // first child, which is a fault of its own.
        std::optional<std::uint32_t> breaksAfter;
        std::vector<std::string> incomplete;
    };
    const Case cases[] = {
        {"listed whole", std::nullopt, {}},
        {"breaks before its first child", 0, {}},
        {"breaks after one child", 1, {"IMG_0001.HEIC"}},
        {"breaks before its last child", 3, {"IMG_0001.HEIC", "IMG_0001.MOV", "IMG_0002.HEIC"}},
    };
    for (const Case &c : cases) {
        SimulatedDevices::clear();
        auto device = phone(files);
        if (c.breaksAfter)
            device.faults.listingBreaksAfter["DCIM/100APPLE"] = *c.breaksAfter;
        SimulatedDevices::add(device);
        const auto listing = WpdEnumerateMedia("phone");
        ASSERT_EQ(listing.error, "") << c.name;
        // The file in 101APPLE is listed in every case. Breaking after three children gives 1 + 3
        // = 4 items, and the unbroken listing gives all 5.
        EXPECT_EQ(listing.items.size(), c.breaksAfter ? 1 + c.incomplete.size() : files.size()) << c.name;
        EXPECT_EQ(namesAt(listing, listing.incompleteItems), c.incomplete) << c.name;
        // namesAt sorts the names and would hide indexes that are out of order, so their order is
        // checked on its own.
        EXPECT_TRUE(std::is_sorted(listing.incompleteItems.begin(), listing.incompleteItems.end())) << c.name;
        EXPECT_EQ(listing.unreadablePaths, c.breaksAfter ? std::vector<std::string>{broken} : std::vector<std::string>{}) << c.name;
        // A folder that breaks before its first child still has an entry, with the count 0, so it
        // stays in step with unreadablePaths.
        EXPECT_EQ(listing.unreadableListed,
                  c.breaksAfter ? std::vector<std::int64_t>{static_cast<std::int64_t>(c.incomplete.size())} : std::vector<std::int64_t>{})
            << c.name;
        // True says that the folder was not listed to its end, so an unknown number of children
        // may be missing.
        EXPECT_EQ(listing.unreadableUnlisted, c.breaksAfter ? std::vector<bool>{true} : std::vector<bool>{}) << c.name;
        // Children after the break were never reached, so there is no object to name.
        EXPECT_TRUE(listing.unreadableObjects.empty()) << c.name;
        expectReleased("phone");
    }
}

TEST_F(WpdMediaTest, aChildThatCannotBeDescribedIsNamedAndItsFolderMarked)
{
    auto device = phone({sized("DCIM/100APPLE/IMG_0001.HEIC", 1), sized("DCIM/100APPLE/IMG_0001.MOV", 1),
                         sized("DCIM/100APPLE/IMG_0002.HEIC", 1), sized("DCIM/101APPLE/IMG_0003.JPG", 1),
                         sized("DCIM/101APPLE/IMG_0004.JPG", 1), sized("DCIM/102APPLE/IMG_0005.JPG", 1)});
    SimulatedDevices::add(device);
    // Taken while every object can be read; the same device added again keeps its ids.
    std::string hiddenId;
    // Goes through every item and keeps the id found so far unless the name matches. The id stays
    // empty if the file is not listed, which the assertion catches.
    for (const auto &item : WpdEnumerateMedia("phone").items)
        hiddenId = item.name == "IMG_0004.JPG" ? item.objectId : hiddenId;
    ASSERT_FALSE(hiddenId.empty());
    // The movie still gives its name when asked for nothing else; the other object gives nothing at all.
    device.faults.unreadableDetails = {"DCIM/100APPLE/IMG_0001.MOV"};
    // With nothing readable but its id, this object can only appear as "(object ...)", which is
    // why that id was fetched beforehand.
    device.faults.unreadableObjects = {"DCIM/101APPLE/IMG_0004.JPG"};
    SimulatedDevices::add(device);

    const auto listing = WpdEnumerateMedia("phone");
    ASSERT_EQ(listing.error, "");
    // Six files less the two that cannot be described.
    EXPECT_EQ(names(listing).size(), 4u);
    // The items beside each hidden file are marked; IMG_0005.JPG is not, as all of 102APPLE could
    // be read.
    EXPECT_EQ(namesAt(listing, listing.incompleteItems), (std::vector<std::string>{"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.JPG"}));
    EXPECT_EQ(listing.unreadable, 2);
    // The walk reaches 101APPLE before 100APPLE.
    EXPECT_EQ(listing.unreadablePaths, (std::vector<std::string>{"/Internal Storage/DCIM/101APPLE", "/Internal Storage/DCIM/100APPLE"}));
    // In the order of unreadablePaths: 101APPLE still lists IMG_0003.JPG, and 100APPLE its two
    // HEIC files.
    EXPECT_EQ(listing.unreadableListed, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(listing.unreadableUnlisted, (std::vector<bool>{false, false})) << "both folders were listed to their end";
    EXPECT_EQ(listing.unreadableObjects, (std::vector<std::string>{"/Internal Storage/DCIM/101APPLE/(object " + hiddenId + ")",
                                                                   "/Internal Storage/DCIM/100APPLE/IMG_0001.MOV"}));
    expectReleased("phone");
}

TEST(WpdNameFromObjectId, takesTheLastPartOfAPathElseNamesTheId)
{
    // A slash is what makes an id a path. "IMG_0774.HEIC" looks like a file name but has none, so
    // it is given as an id, and so is "/DCIM/", which has nothing after its last slash.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"/store_00010001/DCIM/100APPLE/IMG_0774.HEIC", "IMG_0774.HEIC"},
        {u"IMG_0774.HEIC", "(object IMG_0774.HEIC)"},
        {u"o17", "(object o17)"},
        {u"/DCIM/", "(object /DCIM/)"},
        {u"", "(object )"},
    };
    for (const auto &[id, name] : cases)
        EXPECT_EQ(WpdNameFromObjectId(id), name) << name;
}

TEST_F(WpdMediaTest, listingTakesTheCreationDateThenTheModificationDate)
{
    auto created = sized("DCIM/created.JPG", 1);
    created.created = date("2023-01-02T03:04:05");
    // Later than the creation date on purpose: the creation date must win by its kind and not
    // because it is the newer of the two.
    created.modified = date("2024-01-01T00:00:00");
    auto modifiedOnly = sized("DCIM/modified.JPG", 1);
    modifiedOnly.modified = date("2022-12-31T23:59:59");
    auto otherType = sized("DCIM/other.JPG", 1);
    // A creation date that is present but of another type cannot be read as a date. With no
    // modification date to fall back on, the item is listed with an empty one.
    otherType.created = devices::PropertyValue{devices::OtherTypeValue{}};
    auto noName = sized("DCIM/IMG_9.JPG", 1);
    noName.originalFileName = "";
    auto noSize = sized("DCIM/nosize.MOV", 77);
    // The file holds 77 bytes but does not report them, so its size is listed as 0 and the item is
    // kept.
    noSize.reportsSize = false;
    SimulatedDevices::add(phone({created, modifiedOnly, otherType, noName, noSize}));

    const auto listing = WpdEnumerateMedia("phone");
    ASSERT_EQ(listing.items.size(), 5u);
    EXPECT_EQ(listing.items[0].date, "2023-01-02T03:04:05");
    EXPECT_EQ(listing.items[1].date, "2022-12-31T23:59:59");
    EXPECT_EQ(listing.items[2].date, "");
    EXPECT_EQ(listing.items[3].name, "IMG_9.JPG"); // the object name stands in for an empty original name
    EXPECT_EQ(listing.items[4].size, 0);
    // One byte from each of the other four files; the unreported 77 bytes are missing from the
    // scan's total as well.
    EXPECT_EQ(WpdScanMedia("phone").totalBytes, 4);
}

TEST_F(WpdMediaTest, unpluggedDeviceFailsToOpen)
{
    SimulatedDevices::add(cameraRoll());
    // Added and then removed, so the id belongs to a phone that was there before, as when the
    // cable is pulled between listing and scanning.
    SimulatedDevices::remove("phone");
    const auto report = WpdScanMedia("phone");
    // A missing phone is a plain error with a text, unlike a locked one, which has its own status.
    EXPECT_EQ(report.status, protocol::kScanError);
    EXPECT_EQ(report.error, "Open device failed (HRESULT 0x8007048F)");
    EXPECT_EQ(WpdEnumerateMedia("phone").error, "Open device failed (HRESULT 0x8007048F)");
}

} // namespace
} // namespace tarvane::wpd
