// A fixture folder generated on disk goes through the same operations the bridge calls:
// listed, scanned, enumerated, copied and deleted.
#include "host/wpd/wpd_operations.h"

#include "simulated_phone.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace tarvane::wpd {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Writes a phone as a folder on disk, points TARVANE_SIMULATED_DEVICES at it and takes its files
// through listing, scan, enumeration, copy and deletion. Each step feeds the next: the listed
// device gives the id for every later call, and the enumerated items give the object ids to copy
// and delete. The map of paths to contents serves both to write the files and to check the copies
// byte for byte. Deletion comes last because it changes the folder the earlier checks rely on.
class WpdFixtureRoundTripTest : public SimulatedDeviceTest {};

void writeFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before anything reads it.
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WpdFixtureRoundTripTest, generatedFixtureIsScannedEnumeratedCopiedAndDeleted)
{
    QTemporaryDir dir;
    const fs::path fixture = fs::path(dir.path().toStdString()) / "phone";
    const fs::path staging = fs::path(dir.path().toStdString()) / "staging";
    fs::create_directories(staging);
    // Only the HEIC gets a creation date here, so the other files show what is listed when
    // device.json gives none.
    writeFile(fixture / "device.json", R"({"friendlyName": "Test iPhone",
        "dates": {"DCIM/100APPLE/IMG_0001.HEIC": {"created": "2024-03-09T14:05:07"}}})");
    // With ".partial" added, this name would reach 258 bytes, over the 255 that common file
    // systems allow.
    const std::string longName = std::string(245, 'L') + ".HEIC"; // 250 bytes: the id, not the name, names the staging file
    const std::map<std::string, std::string> files{
        {"DCIM/100APPLE/IMG_0001.HEIC", "heic image"},
        {"DCIM/100APPLE/IMG_0001.MOV", std::string(700 * 1024, 'm')},
        {"DCIM/100APPLE/IMG_0001.AAE", "<plist/>"},
        {"DCIM/100APPLE/IMG_0001.XMP", "<x:xmpmeta/>"}, // an editor's; no media, yet an object like any file
        {"DCIM/101APPLE/" + longName, "long"},
        {"Downloads/a.jpg", "not in the camera roll"},
    };
    for (const auto &[path, content] : files)
        writeFile(fixture / "storage" / path, content);
    setenv("TARVANE_SIMULATED_DEVICES", fixture.c_str(), 1);

    std::string error;
    const auto devices = WpdListDevices(error);
    ASSERT_EQ(devices.size(), 1u) << error;
    EXPECT_EQ(devices[0].friendlyName, "Test iPhone");
    EXPECT_TRUE(devices[0].isApple);
    const std::string id = devices[0].id;

    const auto report = WpdScanMedia(id);
    EXPECT_EQ(report.status, protocol::kScanOk);
    EXPECT_TRUE(report.dcimFound);
    // The HEIC and the long-named file; Downloads/a.jpg does not count, since a DCIM folder
    // exists.
    EXPECT_EQ(report.photos, 2);
    EXPECT_EQ(report.videos, 1);
    EXPECT_EQ(report.sidecars, 1);
    EXPECT_EQ(report.others, 1);
    // The terms are the HEIC, MOV, AAE, XMP and long-named file, 716834 bytes in all. The XMP adds
    // its 12 bytes although it is no media.
    EXPECT_EQ(report.totalBytes, static_cast<std::int64_t>(10 + 700 * 1024 + 8 + 12 + 4));
    EXPECT_EQ(report.storageChildren, (std::vector<std::string>{"DCIM", "Downloads"}));

    const auto listing = WpdEnumerateMedia(id);
    ASSERT_EQ(listing.error, "");
    ASSERT_EQ(listing.items.size(), 4u);
    EXPECT_EQ(listing.otherFiles, std::vector<std::string>{"/Internal Storage/DCIM/100APPLE/IMG_0001.XMP"});
    EXPECT_EQ(listing.otherFilesCount, 1);
    // Names can serve as keys because no two listed files share one, even across the two folders.
    std::map<std::string, protocol::WpdMediaObject> byName;
    for (const auto &item : listing.items)
        byName[item.name] = item;
    EXPECT_EQ(byName.at("IMG_0001.HEIC").date, "2024-03-09T14:05:07");
    EXPECT_EQ(byName.at(longName).parentPath, "101APPLE");
    EXPECT_FALSE(byName.at("IMG_0001.MOV").date.empty()); // the file's modification time

    std::atomic_bool cancel = false;
    for (const auto &item : listing.items) {
        const fs::path target = staging / (item.objectId + ".partial");
        // Starts at a value no byte count can have, so a copy that never reports progress fails
        // the check below.
        std::int64_t lastProgress = -1;
        const auto copied = WpdCopyObject(id, item.objectId, target.string(),
                                          [&](std::int64_t bytes, std::int64_t) { lastProgress = bytes; }, cancel);
        ASSERT_EQ(copied.status, protocol::kTransferOk) << copied.error;
        EXPECT_EQ(copied.bytesWritten, item.size);
        EXPECT_EQ(lastProgress, item.size);
        // parentPath holds only the name of the nearest folder, so the key into files has to be
        // put together again.
        const std::string path = item.parentPath == "100APPLE" ? "DCIM/100APPLE/" + item.name : "DCIM/101APPLE/" + item.name;
        EXPECT_EQ(readFile(target), files.at(path)) << item.name;
    }

    const auto heic = byName.at("IMG_0001.HEIC");
    EXPECT_EQ(WpdCanDelete(id, heic.objectId), 1);
    EXPECT_EQ(WpdDeleteObject(id, heic.objectId).status, protocol::kTransferOk);
    EXPECT_FALSE(fs::exists(fixture / "storage/DCIM/100APPLE/IMG_0001.HEIC"));
    // The MOV shares its base name with the deleted photo and must stay.
    EXPECT_TRUE(fs::exists(fixture / "storage/DCIM/100APPLE/IMG_0001.MOV"));
    // Down from two photos to one: a scan after the deletion sees the phone as it now is.
    EXPECT_EQ(WpdScanMedia(id).photos, 1);
    expectReleased(id);
    // The environment belongs to the whole process and would otherwise still name this fixture in
    // later tests.
    unsetenv("TARVANE_SIMULATED_DEVICES");
}

} // namespace
} // namespace tarvane::wpd
