/*
 * Finds out who keeps a device busy, puts that into words, and frees a device by asking its holder
 * to let go and then trying to open it. Only a busy opening status leads to a lookup, and the
 * record it yields feeds the text. A successful release leaves the device closed, so the caller
 * still has to open it.
 */
#include "host/wpd/wpd_device_holder.h"

#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_operations.h"

#include "devices/device_holder.h"

#include <thread>

namespace tarvane::wpd {

using namespace devices;

namespace {

// WpdHolderText compares these words: a spelling changed only here would turn a known holder into
// "another program".
std::string kindWord(DeviceHolder::Kind kind)
{
    switch (kind) {
    case DeviceHolder::Kind::fileManager:
        return "fileManager";
    case DeviceHolder::Kind::process:
        return "process";
    case DeviceHolder::Kind::unknown:
        break;
    }
    return "unknown";
}

// One attempt: the device opened and closed again, or the status of its failure.
HResult tryOpening(const std::string &deviceId)
{
    std::unique_ptr<Device> device;
    const HResult status = WpdOpenDevice(deviceId, kReadAccess, device);
    // A failed opening can still hand back a device object, which is closed as well.
    if (device)
        device->Close();
    return status;
}

} // namespace

std::optional<protocol::WpdHolder> WpdHolderAfterOpen(const std::string &deviceId, HResult openStatus)
{
    if (openStatus != hr::kBusy)
        return std::nullopt;
    DeviceHolder holder = HolderOf(Utf8ToWide(deviceId));
    return protocol::WpdHolder{kindWord(holder.kind), std::move(holder.program), holder.pid, std::move(holder.mount)};
}

std::string WpdHolderText(const protocol::WpdHolder &holder)
{
    if (holder.kind == "fileManager")
        return "the device is in use by your file manager (" + holder.mount + ")";
    if (holder.kind == "process")
        return "the device is in use by " + holder.program + " (process " + std::to_string(holder.pid) + ")";
    return "the device is in use by another program";
}

void WpdAddRoute(const std::string &deviceId, std::string &port, std::string &library)
{
    DeviceRoute route = RouteOf(Utf8ToWide(deviceId));
    port = std::move(route.port);
    library = std::move(route.library);
}

protocol::WpdReleaseResult WpdReleaseDeviceWith(const std::string &deviceId,
                                                std::span<const std::chrono::milliseconds> retryDelays)
{
    protocol::WpdReleaseResult result;
    ComApartmentGuard apartment;
    if (!apartment.usable()) {
        result.status = protocol::kScanError;
        result.error = kApartmentFailureText;
        return result;
    }
    if (std::string error; Failed(ReleaseDevice(Utf8ToWide(deviceId), error))) {
        result.status = protocol::kScanError;
        result.error = error;
        return result;
    }
    HResult status = tryOpening(deviceId);
    // The first attempt has no wait before it. With the default 250, 500, 1000 and 2000 ms there
    // are at most five attempts and 3750 ms of waiting, while the holder is asked just once. A
    // status other than busy ends the loop, since waiting only helps against a holder that is slow
    // to let go.
    for (std::size_t retry = 0; status == hr::kBusy && retry < retryDelays.size(); ++retry) {
        std::this_thread::sleep_for(retryDelays[retry]);
        status = tryOpening(deviceId);
    }
    if (Succeeded(status))
        return result;
    if (status == hr::kBusy) {
        result.status = protocol::kScanBusy;
        // Looked up after the last attempt, so the record describes the holder found now, which
        // need not be the one that was asked.
        result.holder = WpdHolderAfterOpen(deviceId, status);
        return result;
    }
    result.status = protocol::kScanError;
    result.error = WpdFailureText("Open device", status);
    return result;
}

protocol::WpdReleaseResult WpdReleaseDevice(const std::string &deviceId)
{
    return WpdReleaseDeviceWith(deviceId, kReleaseRetryDelays);
}

} // namespace tarvane::wpd
