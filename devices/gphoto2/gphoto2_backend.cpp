#include "devices/gphoto2/gphoto2_backend.h"

#include "devices/gphoto2/camera_connection.h"
#include "devices/gphoto2/camera_discovery.h"
#include "devices/gphoto2/camera_holder.h"
#include "devices/gphoto2/gphoto2_library.h"
#include "devices/gphoto2/camera_session.h"
#include "devices/unicode.h"

namespace tarvane::devices::gphoto2 {
namespace {

std::optional<std::u16string> text(const std::optional<std::string> &value)
{
    return value ? std::optional<std::u16string>(Utf8ToUtf16(*value)) : std::nullopt;
}

} // namespace

HResult GPhoto2Backend::presentDevices(std::vector<PresentDevice> &devices)
{
    // The model name carries the maker for most drivers ("Apple iPhone (PTP mode)"); the USB
    // device's own texts add the maker where the driver only knows a class ("USB PTP Class Camera").
    std::vector<std::u16string> present;
    for (const DetectedCamera &camera : DetectCameras()) {
        const std::u16string model = Utf8ToUtf16(camera.address.model);
        present.push_back(DeviceIdOf(camera.address));
        devices.push_back({present.back(), model, text(camera.manufacturer), camera.product ? text(camera.product) : model});
    }
    // A session kept from an earlier call must not outlive its device.
    SessionPool::instance().keepOnly(present);
    return hr::kOk;
}

bool GPhoto2Backend::ownsDevice(const std::u16string &deviceId) { return IsGPhotoDeviceId(deviceId); }

HResult GPhoto2Backend::open(const std::u16string &deviceId, const PropertyValues &clientInformation,
                             std::unique_ptr<DeviceConnection> &connection)
{
    const auto address = AddressOf(deviceId);
    if (!address)
        return hr::kNotConnected;
    // No detection here (a transfer opens the device for every file): a USB camera that is gone
    // fails to start, and the listing ends sessions kept for cameras it no longer finds.
    if (!PortPresent(*address)) {
        SessionPool::instance().discard(deviceId);
        return hr::kNotConnected;
    }
    std::shared_ptr<CameraSession> session;
    if (HResult status = SessionPool::instance().acquire(deviceId, *address, session); Failed(status))
        return status;
    std::uint32_t access = kGenericRead;
    (void)clientInformation.GetUnsignedIntegerValue(PropertyKey::ClientDesiredAccess, access);
    connection = std::make_unique<CameraConnection>(deviceId, std::move(session), access, Utf8ToUtf16(address->model));
    return hr::kOk;
}

void GPhoto2Backend::closeIdle()
{
    SessionPool::instance().endIdleSessions();
}

DeviceRoute GPhoto2Backend::route(const std::u16string &deviceId)
{
    const auto address = AddressOf(deviceId);
    return address ? DeviceRoute{address->port, LibraryVersionText()} : DeviceRoute{};
}

DeviceHolder GPhoto2Backend::holder(const std::u16string &deviceId)
{
    const auto address = AddressOf(deviceId);
    return address ? CameraHolder(*address) : DeviceHolder{};
}

HResult GPhoto2Backend::releaseHolder(const std::u16string &deviceId, std::string &error)
{
    const auto address = AddressOf(deviceId);
    return address ? ReleaseCamera(*address, error) : hr::kOk;
}

} // namespace tarvane::devices::gphoto2
