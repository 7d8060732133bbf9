/*
 * Lists the cameras that can be opened and translates between a camera's address (driver model
 * plus port) and the device id used elsewhere. DetectCameras puts libgphoto2's detected cameras
 * first, then adds those registered through AddedCameras or named in an environment variable,
 * skipping addresses already listed. Detection runs under LibraryMutex, while the registered list
 * has a mutex of its own; the two are not held together here. DeviceIdOf and AddressOf are
 * inverses that rely on the same escaping, so a change to one needs the matching change to the
 * other.
 */
#include "devices/gphoto2/camera_discovery.h"

#include "devices/gphoto2/gphoto2_library.h"
#include "devices/unicode.h"

#include <gphoto2/gphoto2-abilities-list.h>
#include <gphoto2/gphoto2-list.h>
#include <gphoto2/gphoto2-port-info-list.h>
#include <gphoto2/gphoto2-port-result.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace tarvane::devices::gphoto2 {
namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kIdPrefix = u"gphoto2:";
constexpr const char *kDirectoryModel = "Directory Browse";
constexpr const char *kEnvironmentVariable = "TARVANE_GPHOTO2_DIRECTORY_CAMERAS";
constexpr const char *kPortsVariable = "TARVANE_GPHOTO2_PORTS";

// Escaping "%" as well as "|" keeps the result reversible and leaves "|" free as the separator:
// "a|b%" becomes "a%7Cb%25".
std::string escape(const std::string &text)
{
    std::string result;
    for (char c : text) {
        if (c == '%')
            result += "%25";
        else if (c == '|')
            result += "%7C";
        else
            result += c;
    }
    return result;
}

// Accepts just the two codes escape() writes, in upper case; another code, or a "%" cut off at the
// end, gives nullopt.
std::optional<std::string> unescape(const std::string &text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        const std::string code = text.substr(i + 1, 2);
        if (code == "25")
            result += '%';
        else if (code == "7C")
            result += '|';
        else
            return std::nullopt;
        // Skips the two digits, and the loop's own step passes the "%": in "a%7Cb" i goes from 1
        // to 3, then to 4 at "b".
        i += 2;
    }
    return result;
}

// `cameras` is read and changed under `mutex`.
struct AddedCameraList {
    std::mutex mutex;
    std::vector<CameraAddress> cameras;
};

AddedCameraList &addedCameras()
{
    // Never destroyed: a worker opening a device may look here while the program ends.
    static AddedCameraList *const list = new AddedCameraList;
    return *list;
}

std::vector<CameraAddress> environmentCameras()
{
    std::vector<CameraAddress> cameras;
    const char *value = std::getenv(kEnvironmentVariable);
    if (!value)
        return cameras;
    std::string text(value);
    std::size_t start = 0;
    while (start <= text.size()) {
        // The last entry has no ":" after it, so npos is cut to the text's size; start then
        // becomes size + 1 and ends the loop. "/a::/b" gives "/a" and "/b", the empty entry
        // between them being skipped.
        const std::size_t end = std::min(text.find(':', start), text.size());
        if (end > start) {
            std::error_code error;
            // Makes the port independent of how the folder was written, so "/a/./b" and "/a/b"
            // compare as the same camera.
            const fs::path folder = fs::absolute(text.substr(start, end - start), error).lexically_normal();
            cameras.push_back({kDirectoryModel, "disk:" + folder.string()});
        }
        start = end + 1;
    }
    return cameras;
}

// A camera on a disk port is there while its folder is; others are as far as can be told without
// detecting.
bool addedCameraPresent(const CameraAddress &address)
{
    constexpr std::string_view disk = "disk:";
    if (address.port.compare(0, disk.size(), disk) != 0)
        return true;
    std::error_code error;
    // With an error code, a folder that is missing or cannot be examined counts as absent instead
    // of throwing.
    return fs::is_directory(address.port.substr(disk.size()), error);
}

std::vector<CameraAddress> presentAddedCameras()
{
    std::vector<CameraAddress> cameras;
    {
        // Held just for the copy, so the disk checks below do not block add() or remove().
        std::lock_guard lock(addedCameras().mutex);
        cameras = addedCameras().cameras;
    }
    for (auto &camera : environmentCameras()) {
        if (std::find(cameras.begin(), cameras.end(), camera) == cameras.end())
            cameras.push_back(std::move(camera));
    }
    // Filters the copy, not the registered list: a camera whose folder comes back is listed again
    // on the next call.
    std::erase_if(cameras, [](const CameraAddress &camera) { return !addedCameraPresent(camera); });
    return cameras;
}

// What gp_camera_autodetect does, with the driver list loaded once instead of on every call, keeping
// only the ports TARVANE_GPHOTO2_PORTS admits.
std::vector<CameraAddress> autodetected()
{
    std::vector<CameraAddress> cameras;
    const std::optional<std::vector<std::string>> admitted = DetectablePorts(std::getenv(kPortsVariable));
    // An empty list admits no port, so this returns before the library is touched; nullopt means
    // no restriction.
    if (admitted && admitted->empty())
        return cameras;
    // Declared before the two list owners, so they are freed while the lock is still held.
    std::lock_guard lock(LibraryMutex());
    CameraAbilitiesList *drivers = DriverList();
    if (!drivers)
        return cameras;
    GPPortInfoList *ports = nullptr;
    if (gp_port_info_list_new(&ports) < GP_OK)
        return cameras;
    std::unique_ptr<GPPortInfoList, int (*)(GPPortInfoList *)> portsOwner(ports, gp_port_info_list_free);
    if (gp_port_info_list_load(ports) < GP_OK)
        return cameras;
    CameraList *found = nullptr;
    if (gp_list_new(&found) < GP_OK)
        return cameras;
    std::unique_ptr<CameraList, int (*)(CameraList *)> foundOwner(found, gp_list_free);
    GPContext *context = gp_context_new();
    const int result = gp_abilities_list_detect(drivers, ports, found, context);
    gp_context_unref(context);
    if (result < GP_OK)
        return cameras;
    for (int i = 0; i < gp_list_count(found); ++i) {
        const char *model = nullptr;
        const char *port = nullptr;
        if (gp_list_get_name(found, i, &model) < GP_OK || gp_list_get_value(found, i, &port) < GP_OK || !model || !port)
            continue;
        // The bare "usb:" port is the generic matcher, not a device.
        if (std::string_view(port) == "usb:")
            continue;
        // Ports must match exactly; a prefix such as "usb:001" admits nothing.
        if (admitted && std::find(admitted->begin(), admitted->end(), port) == admitted->end())
            continue;
        // Copies both texts, which belong to `found` and go away with it.
        cameras.push_back({model, port});
    }
    return cameras;
}

std::optional<std::string> firstLine(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty())
        return std::nullopt;
    return line;
}

// Text after the leading digits is ignored; a missing file or one without a number gives nullopt.
std::optional<int> number(const fs::path &file)
{
    const auto text = firstLine(file);
    if (!text)
        return std::nullopt;
    char *end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    if (end == text->c_str())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

// Unset gives nullopt, while "none" and an empty setting both give an empty list. Entries are
// split at ";" because ports contain ":" and ",": "usb:001,005;usb:001,006" names two.
std::optional<std::vector<std::string>> DetectablePorts(const char *setting)
{
    if (!setting)
        return std::nullopt;
    std::vector<std::string> ports;
    const std::string text(setting);
    if (text == "none")
        return ports;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start)
            ports.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ports;
}

std::u16string DeviceIdOf(const CameraAddress &address)
{
    return std::u16string(kIdPrefix) + Utf8ToUtf16(escape(address.model) + "|" + escape(address.port));
}

std::optional<CameraAddress> AddressOf(const std::u16string &deviceId)
{
    if (!IsGPhotoDeviceId(deviceId))
        return std::nullopt;
    // The prefix check above must come first, since substr throws when the id is shorter than the
    // prefix.
    const std::string rest = Utf16ToUtf8(std::u16string_view(deviceId).substr(kIdPrefix.size()));
    const std::size_t bar = rest.find('|');
    if (bar == std::string::npos)
        return std::nullopt;
    auto model = unescape(rest.substr(0, bar));
    auto port = unescape(rest.substr(bar + 1));
    if (!model || !port || model->empty() || port->empty())
        return std::nullopt;
    return CameraAddress{std::move(*model), std::move(*port)};
}

bool IsGPhotoDeviceId(const std::u16string &deviceId)
{
    return std::u16string_view(deviceId).substr(0, kIdPrefix.size()) == kIdPrefix;
}

std::vector<DetectedCamera> DetectCameras()
{
    std::vector<DetectedCamera> cameras;
    for (auto &address : autodetected()) {
        // Read before the address is moved from on the next line.
        const UsbTexts texts = UsbTextsOf(address.port);
        cameras.push_back({std::move(address), texts.manufacturer, texts.product});
    }
    for (auto &address : presentAddedCameras()) {
        // Detected cameras are already in the list, so a duplicate keeps the entry with the USB
        // texts.
        const bool listed = std::any_of(cameras.begin(), cameras.end(), [&](const auto &c) { return c.address == address; });
        if (!listed)
            cameras.push_back({std::move(address), std::nullopt, std::nullopt});
    }
    return cameras;
}

// Says true for a port that is not on disk, without looking for the device.
bool PortPresent(const CameraAddress &address)
{
    return addedCameraPresent(address);
}

UsbTexts UsbTextsOf(const std::string &port, const fs::path &devicesRoot)
{
    int bus = 0;
    int device = 0;
    // Reading as decimal drops the leading zeros: "usb:001,005" gives 1 and 5, comparable with the
    // numbers in busnum and devnum.
    if (std::sscanf(port.c_str(), "usb:%d,%d", &bus, &device) != 2)
        return {};
    std::error_code error;
    for (fs::directory_iterator it(devicesRoot, error), end; !error && it != end; it.increment(error)) {
        const fs::path folder = it->path();
        // A folder without these files yields nullopt, which equals no number, so it is passed
        // over.
        if (number(folder / "busnum") == bus && number(folder / "devnum") == device)
            return {firstLine(folder / "manufacturer"), firstLine(folder / "product")};
    }
    return {};
}

void AddedCameras::add(CameraAddress address)
{
    std::lock_guard lock(addedCameras().mutex);
    auto &cameras = addedCameras().cameras;
    if (std::find(cameras.begin(), cameras.end(), address) == cameras.end())
        cameras.push_back(std::move(address));
}

// True when the address was registered; a camera named by the environment is not in this list and
// stays detected.
bool AddedCameras::remove(const CameraAddress &address)
{
    std::lock_guard lock(addedCameras().mutex);
    return std::erase(addedCameras().cameras, address) > 0;
}

void AddedCameras::clear()
{
    std::lock_guard lock(addedCameras().mutex);
    addedCameras().cameras.clear();
}

} // namespace tarvane::devices::gphoto2
