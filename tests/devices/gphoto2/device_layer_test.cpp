// The host's device operations over a camera reached through libgphoto2: scan, listing, a copy to a
// staging file through the download fallback, delete permission and deletion.
#include "tests/devices/gphoto2/device_fixture.h"

#include "host/wpd/wpd_operations.h"

#include <QProcess>

#include <atomic>

namespace tarvane::devices::test {
namespace {

namespace fs = std::filesystem;

TEST(GPhoto2DeviceLayer, scansListsCopiesAndDeletesACamerasMedia)
{
    DirectoryCamera camera(SamplePhone(), false);
    const std::string id = Utf16ToUtf8(camera.id());

    std::string error;
    const auto devices = wpd::WpdListDevices(error);
    EXPECT_EQ(error, "");
    const auto entry = std::find_if(devices.begin(), devices.end(), [&](const auto &d) { return d.id == id; });
    ASSERT_NE(entry, devices.end());
    EXPECT_EQ(entry->friendlyName, "Directory Browse");
    EXPECT_FALSE(entry->isApple);

    const auto report = wpd::WpdScanMedia(id);
    EXPECT_EQ(report.status, protocol::kScanOk) << report.error;
    EXPECT_TRUE(report.dcimFound);
    EXPECT_EQ(report.photos, 1);
    EXPECT_EQ(report.screenshots, 1);
    EXPECT_EQ(report.videos, 2);
    std::int64_t total = 0;
    for (const auto &file : SamplePhone())
        total += static_cast<std::int64_t>(file.bytes.size());
    EXPECT_EQ(report.totalBytes, total);

    const auto listing = wpd::WpdEnumerateMedia(id);
    ASSERT_EQ(listing.error, "");
    ASSERT_EQ(listing.items.size(), 4u);
    const auto photo = std::find_if(listing.items.begin(), listing.items.end(), [](const auto &i) { return i.name == "IMG_0001.JPG"; });
    ASSERT_NE(photo, listing.items.end());
    EXPECT_EQ(photo->parentPath, "100APPLE");
    EXPECT_EQ(photo->date, "2024-03-09T14:05:07");

    QTemporaryDir destination;
    const fs::path staging = fs::path(destination.path().toStdString()) / ".tarvane_staging";
    fs::create_directories(staging);
    const fs::path stagingFile = staging / "IMG_0001.partial";
    std::atomic_bool cancel = false;
    std::int64_t lastProgress = -1;
    const auto copy = wpd::WpdCopyObject(id, photo->objectId, stagingFile.string(),
                                         [&](std::int64_t written, std::int64_t) { lastProgress = written; }, cancel);
    EXPECT_EQ(copy.status, protocol::kTransferOk) << copy.error;
    EXPECT_EQ(copy.bytesWritten, photo->size);
    EXPECT_EQ(lastProgress, photo->size);
    std::ifstream in(stagingFile, std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(copied == SamplePhone().at(0).bytes);
    // Only the staging file: the download it was streamed from is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(staging), fs::directory_iterator()), 1);

    // The copy's stamp is what the deletion checks: the camera's size and file time, unchanged since.
    EXPECT_EQ(copy.objectStamp,
              "size=" + std::to_string(photo->size) + ";created=2024-03-09T14:05:07;modified=2024-03-09T14:05:07");
    EXPECT_EQ(wpd::WpdCanDelete(id, photo->objectId), 1);
    EXPECT_EQ(wpd::WpdDeleteObject(id, photo->objectId, copy.objectStamp).status, protocol::kTransferOk);
    EXPECT_FALSE(fs::exists(camera.folder() / "DCIM/100APPLE/IMG_0001.JPG"));
    const auto again = wpd::WpdDeleteObject(id, photo->objectId);
    EXPECT_EQ(again.status, protocol::kTransferError);
    EXPECT_EQ(again.error, "Delete object failed (HRESULT 0x80070002)");
    EXPECT_EQ(wpd::WpdCanDelete(id, photo->objectId), -1);
}

TEST(GPhoto2DeviceLayer, aVanishedCameraFailsToOpen)
{
    DirectoryCamera camera(SamplePhone(), false);
    const std::string id = Utf16ToUtf8(camera.id());
    camera.unplug();
    const auto listing = wpd::WpdEnumerateMedia(id);
    EXPECT_EQ(listing.error, "Open device failed (HRESULT 0x8007048F)");
    std::atomic_bool cancel = false;
    QTemporaryDir destination;
    const auto copy = wpd::WpdCopyObject(id, "/DCIM/100APPLE/IMG_0001.JPG", destination.path().toStdString() + "/x.partial",
                                         [](std::int64_t, std::int64_t) {}, cancel);
    EXPECT_EQ(copy.status, protocol::kTransferError);
    EXPECT_EQ(copy.hresult, hr::kNotConnected);
}

TEST(GPhoto2DeviceLayer, aProgramThatEndsWhileACopyRunsExitsCleanly)
{
    // The host ends (its window closed) while a worker still copies from a phone: the device layer outlives
    // that copy, which finishes whole, and nothing crashes or reports a fault on the way out.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.path()); // libgphoto2 writes its settings there
    // Under LeakSanitizer: what libgphoto2 keeps for the process is suppressed by library name, which only a
    // full unwind through its unloaded drivers finds.
    const QString leakOptions = environment.value(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       leakOptions + (leakOptions.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("fast_unwind_on_malloc=0"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TARVANE_EXIT_DURING_COPY), {folder.path()});
    ASSERT_TRUE(program.waitForFinished(180000));
    const std::string out = program.readAllStandardOutput().toStdString();
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(program.exitCode(), 0) << err;
    EXPECT_EQ(out, "copy ended: ok\n") << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(fs::file_size(fs::path(folder.path().toStdString()) / "movie.partial"), 64u << 20);
}

} // namespace
} // namespace tarvane::devices::test
