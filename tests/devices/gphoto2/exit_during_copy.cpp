// Ends the program while a device copy runs on another thread, as the host does when its window closes
// mid-copy. `exit_during_copy FOLDER` makes a directory camera holding one 64 MiB movie in FOLDER/camera,
// copies it into FOLDER/movie.partial on a detached thread and calls exit(0) once the first bytes are
// written. The program's static objects are destroyed while the copy runs on; a handler registered before
// any of them existed then waits for the copy, so every device call the copy still makes comes after
// them. The handler prints "copy ended: ok" (or the copy's status and error).
#include "devices/gphoto2/camera_discovery.h"
#include "devices/unicode.h"
#include "host/wpd/wpd_operations.h"
#include "protocol/bridge_protocol.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace tarvane;
using namespace std::chrono_literals;

// Plain atomics and a fixed buffer: nothing here is destroyed at exit.
std::atomic_bool g_copying = false;
std::atomic_bool g_started = false;
std::atomic_bool g_ended = false;
std::atomic_bool g_cancel = false;
std::atomic<std::int32_t> g_status = -1;
char g_error[256];

template<typename Condition>
bool waitFor(Condition condition)
{
    for (int i = 0; i < 60000 && !condition(); ++i)
        std::this_thread::sleep_for(1ms);
    return condition();
}

void waitForTheCopy()
{
    if (!g_copying)
        return;
    if (!waitFor([] { return g_ended.load(); })) {
        std::printf("copy ended: never\n");
    } else if (g_status == protocol::kTransferOk) {
        std::printf("copy ended: ok\n");
    } else {
        std::printf("copy ended: %s %s\n", std::string(protocol::transferStatusWord(g_status)).c_str(), g_error);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: exit_during_copy FOLDER\n");
        return 64;
    }
    std::atexit(waitForTheCopy);

    namespace fs = std::filesystem;
    const fs::path folder = argv[1];
    const fs::path movie = folder / "camera/DCIM/100APPLE/IMG_0001.MOV";
    fs::create_directories(movie.parent_path());
    {
        std::ofstream out(movie, std::ios::binary);
        const std::string chunk(1 << 20, 'm');
        for (int i = 0; i < 64; ++i)
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    const devices::gphoto2::CameraAddress address{"Directory Browse", "disk:" + (folder / "camera").string()};
    devices::gphoto2::AddedCameras::add(address);
    const std::string id = devices::Utf16ToUtf8(devices::gphoto2::DeviceIdOf(address));
    const protocol::WpdMediaListing listing = wpd::WpdEnumerateMedia(id);
    if (listing.items.size() != 1) {
        std::fprintf(stderr, "the camera lists %zu files (%s)\n", listing.items.size(), listing.error.c_str());
        return 1;
    }

    g_copying = true;
    std::thread([id, objectId = listing.items.front().objectId, target = (folder / "movie.partial").string()] {
        const protocol::WpdCopyResult result =
            wpd::WpdCopyObject(id, objectId, target, [](std::int64_t, std::int64_t) { g_started = true; }, g_cancel);
        std::snprintf(g_error, sizeof g_error, "%s", result.error.c_str());
        g_status = result.status;
        g_ended = true;
    }).detach();
    if (!waitFor([] { return g_started.load() || g_ended.load(); }))
        std::fprintf(stderr, "the copy never started\n");
    std::exit(0);
}
