#include "tests/devices/gphoto2/ptp_camera/ptp_camera.h"

#include "devices/gphoto2/camera_session.h"

#include <gphoto2/gphoto2-version.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvane::devices::test {
namespace {

namespace fs = std::filesystem;

// The build's folder, named after build-libgphoto2's hash (set by the test's CMakeLists).
const fs::path kBuild = TARVANE_PTP_CAMERA_BUILD;
constexpr const char *kPort = "usb:001,001"; // the virtual camera's only port
// Read by the virtual camera on each object info it answers (build-libgphoto2 adds it).
constexpr const char *kDescribeDelay = "TARVANE_VCAMERA_OBJECT_INFO_DELAY_MS";

std::string fileText(const fs::path &file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string result = text.str();
    while (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}

// The virtual camera reports each file's time as UTC calendar fields, which libgphoto2 reads as
// local time: a file stamped with the sample time as UTC reads as the sample time, as a phone's
// wall-clock time does.
std::time_t sampleTimeAsUtc()
{
    const SystemTime sample = SampleTime();
    std::tm fields{};
    fields.tm_year = sample.year - 1900;
    fields.tm_mon = sample.month - 1;
    fields.tm_mday = sample.day;
    fields.tm_hour = sample.hour;
    fields.tm_min = sample.minute;
    fields.tm_sec = sample.second;
    return timegm(&fields);
}

} // namespace

std::optional<std::string> PtpCamera::unavailable()
{
    const std::string prefix = "libgphoto2's virtual PTP camera is unavailable: ";
    if (!fs::exists(kBuild / "ready")) {
        if (fs::exists(kBuild / "failed"))
            return prefix + fileText(kBuild / "failed");
        return prefix + "its libgphoto2 build is missing; tests/devices/gphoto2/ptp_camera/build-libgphoto2 makes it "
                        "(scripts/test runs it)";
    }
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&gp_library_version), &info) || !info.dli_fname)
        return prefix + "cannot tell which libgphoto2 this program loaded";
    std::error_code error;
    const std::string loaded = fs::canonical(info.dli_fname, error).string();
    const std::string built = fs::canonical(kBuild / "prefix", error).string();
    if (built.empty() || !loaded.starts_with(built + "/"))
        return prefix + "this program loaded " + loaded + " instead of the build in " + kBuild.string();
    return std::nullopt;
}

fs::path PtpCamera::folder() { return kBuild / "vcamera"; }

PtpCamera::PtpCamera(const std::vector<FixtureFile> &files)
{
    // Test programs of other build folders use the same camera folder.
    m_lock = ::open((kBuild / "vcamera.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(m_lock, 0);
    EXPECT_EQ(::flock(m_lock, LOCK_EX), 0);
    // The camera reads its folder when its port driver is loaded: no session may keep it loaded.
    gphoto2::SessionPool::instance().endIdleSessions();
    unsetenv("IOLIBS");

    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder(), error))
        fs::remove_all(entry.path());
    const std::time_t time = sampleTimeAsUtc();
    for (const auto &file : files) {
        const auto path = folder() / file.path;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << file.bytes;
        const struct timespec times[2] = {{time, 0}, {time, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // The virtual camera is the one detected camera these tests see, whatever this machine has plugged in.
    setenv("TARVANE_GPHOTO2_PORTS", kPort, 1);
    for (const auto &camera : gphoto2::DetectCameras()) {
        if (camera.address.port == kPort)
            m_address = camera.address;
    }
    EXPECT_FALSE(m_address.model.empty()) << "libgphoto2 detects the virtual camera";
}

PtpCamera::~PtpCamera()
{
    gphoto2::SessionPool::instance().endIdleSessions();
    unsetenv("IOLIBS");
    unsetenv(kDescribeDelay);
    if (m_lock >= 0)
        ::close(m_lock);
}

void PtpCamera::unplug()
{
    // libgphoto2 loads its port drivers from the folder IOLIBS names: one with all but the virtual
    // camera's has no port for it.
    m_otherPortDrivers.emplace();
    const fs::path folder = m_otherPortDrivers->path().toStdString();
    for (const auto &driver : fs::directory_iterator(kBuild / "prefix/lib/libgphoto2_port")) {
        for (const auto &file : fs::directory_iterator(driver.path())) {
            if (file.path().extension() == ".so" && file.path().stem() != "vusb")
                fs::create_symlink(file.path(), folder / file.path().filename());
        }
    }
    setenv("IOLIBS", folder.c_str(), 1);
}

void PtpCamera::describeSlowly(std::chrono::milliseconds perObject)
{
    setenv(kDescribeDelay, std::to_string(perObject.count()).c_str(), 1);
}

} // namespace tarvane::devices::test
