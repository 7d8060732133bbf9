#pragma once

#include "app/models/device_holder.h"
#include "app/models/device_info.h"
#include "app/models/device_listing.h"
#include "app/models/device_scan_result.h"
#include "app/models/media_item.h"
#include "app/services/wpd_channel.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace tarvane::app {

// The device queries the controller makes, as typed records. Bridge errors of findAppleDevice(s),
// scanMediaSummary, enumerateMedia and releaseDevice become DeviceAccessException (message, or the error's code);
// any other failure, such as a malformed device entry, passes through unchanged.
class DeviceService
{
public:
    explicit DeviceService(WpdChannel &channel) : m_channel(channel) {}

    // Every device in the host's order; bridge errors pass through as engine::BridgeError.
    [[nodiscard]] QCoro::Task<std::vector<DeviceInfo>> listDevices();
    // Every listed Apple device, in the host's order.
    [[nodiscard]] QCoro::Task<std::vector<DeviceInfo>> findAppleDevices();
    // The first listed Apple device, or none.
    [[nodiscard]] QCoro::Task<std::optional<DeviceInfo>> findAppleDevice();
    // The device's scan; an absent reply raises DeviceAccessException("No scan result returned").
    [[nodiscard]] QCoro::Task<DeviceScanResult> scanMediaSummary(DeviceInfo device);
    // The same of the top of the device only: no file is counted (DeviceScanResult::counted false, unless the host
    // counted anyway).
    [[nodiscard]] QCoro::Task<DeviceScanResult> scanTopOfMedia(DeviceInfo device);
    // Every media file in the host's order, and what of the device could not be read; an absent reply
    // lists nothing.
    [[nodiscard]] QCoro::Task<DeviceListing> enumerateMedia(DeviceInfo device);
    // Stops the streamed listing of that name (see WpdChannel::cancelListing); a failure to ask is passed over.
    [[nodiscard]] QCoro::Task<> cancelListing(QString stream);
    // The same listing streamed (see WpdChannel::enumerateMediaStreaming).
    [[nodiscard]] QCoro::Task<DeviceListing> enumerateMediaStreaming(DeviceInfo device, QString stream,
                                                                     std::function<void(ListingSlice)> onSlice);
    // Asks the program that holds the device to let it go (the host unmounts the file manager's mount of it and
    // tries the device again); an absent reply raises DeviceAccessException("No release result returned").
    [[nodiscard]] QCoro::Task<DeviceRelease> releaseDevice(DeviceInfo device);
    // The device's small picture of one of its objects (see WpdChannel::preview).
    [[nodiscard]] QCoro::Task<std::optional<DevicePreview>> preview(QString deviceId, QString objectId);
    // Copies one object whole into tempPath, only to show it: true once the host says the copy is whole.
    [[nodiscard]] QCoro::Task<bool> copyToShow(QString deviceId, QString objectId, QString tempPath);

private:
    WpdChannel &m_channel;
};

} // namespace tarvane::app
