/*
 * Offers the device channel's calls to the application as coroutines and gives many of their
 * failures one form. The scans, the listings, the release and the search for Apple devices turn an
 * engine::BridgeError into a DeviceAccessException through accessFailure. listDevices, preview and
 * copyToShow let the channel's errors through as they are, and cancelListing swallows them. A scan
 * or release that comes back without a result counts as a failure too.
 */
#include "app/services/device_service.h"

#include "app/models/device_access_exception.h"
#include "app/services/bridge_error_text.h"
#include "app/services/device_client/reply_reading.h"
#include "engine/bridge_error.h"

#include <QString>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

DeviceAccessException accessFailure(const engine::BridgeError &error)
{
    return DeviceAccessException(bridgeErrorText(error));
}

std::vector<DeviceInfo> devicesFrom(const std::vector<reply::DeviceListEntry> &entries)
{
    std::vector<DeviceInfo> devices;
    devices.reserve(entries.size());
    // One bad entry fails the whole list: with three devices of which the second is malformed, the
    // caller gets the exception and not the two good ones.
    for (const reply::DeviceListEntry &entry : entries) {
        if (!entry.device)
            throw reply::MalformedReplyError(entry.malformed);
        devices.push_back(*entry.device);
    }
    return devices;
}

} // namespace

QCoro::Task<std::vector<DeviceInfo>> DeviceService::listDevices()
{
    co_return devicesFrom(co_await m_channel.listDevices());
}

QCoro::Task<std::vector<DeviceInfo>> DeviceService::findAppleDevices()
{
    std::vector<reply::DeviceListEntry> entries;
    try {
        entries = co_await m_channel.listDevices();
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
    // Runs on all entries before the filter, so a malformed entry fails the search even if it is
    // no Apple device. Its MalformedReplyError reaches the caller untranslated.
    std::vector<DeviceInfo> apple = devicesFrom(entries);
    std::erase_if(apple, [](const DeviceInfo &device) { return !device.isApple(); });
    co_return apple;
}

QCoro::Task<std::optional<DeviceInfo>> DeviceService::findAppleDevice()
{
    const std::vector<DeviceInfo> apple = co_await findAppleDevices();
    // The first in the host's order wins; further Apple devices are passed over.
    co_return apple.empty() ? std::nullopt : std::optional(apple.front());
}

// The device is taken by value, because the coroutine may still be suspended when the caller's own
// object is gone.
QCoro::Task<DeviceScanResult> DeviceService::scanMediaSummary(DeviceInfo device)
{
    std::optional<DeviceScanResult> scan;
    try {
        scan = co_await m_channel.scanMedia(device.id());
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
    if (!scan)
        throw DeviceAccessException(u"No scan result returned"_s);
    // Moved explicitly: *scan is an lvalue, so the result would be copied otherwise.
    co_return std::move(*scan);
}

QCoro::Task<DeviceScanResult> DeviceService::scanTopOfMedia(DeviceInfo device)
{
    std::optional<DeviceScanResult> scan;
    try {
        // Named for the same reason as the task in enumerateMediaStreaming.
        QCoro::Task<std::optional<DeviceScanResult>> scanning = m_channel.scanTopOfMedia(device.id());
        scan = co_await std::move(scanning);
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
    if (!scan)
        throw DeviceAccessException(u"No scan result returned"_s);
    co_return std::move(*scan);
}

QCoro::Task<> DeviceService::cancelListing(QString stream)
{
    try {
        QCoro::Task<> asking = m_channel.cancelListing(std::move(stream));
        co_await std::move(asking);
    } catch (const std::exception &) {
        // A listing not stopped only runs to its end, and its reply is not taken.
    }
}

QCoro::Task<DeviceListing> DeviceService::enumerateMediaStreaming(DeviceInfo device, QString stream,
                                                                 std::function<void(ListingSlice)> onSlice)
{
    try {
        // Named: g++ 12 destroys temporaries of a co_await expression twice.
        QCoro::Task<DeviceListing> listing = m_channel.enumerateMediaStreaming(device.id(), std::move(stream), std::move(onSlice));
        co_return co_await std::move(listing);
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
}

QCoro::Task<DeviceListing> DeviceService::enumerateMedia(DeviceInfo device)
{
    try {
        // Awaited inside the try, since a failure of the task is thrown at the await.
        co_return co_await m_channel.enumerateMedia(device.id());
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
}

QCoro::Task<DeviceRelease> DeviceService::releaseDevice(DeviceInfo device)
{
    std::optional<DeviceRelease> release;
    try {
        release = co_await m_channel.releaseDevice(device.id());
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
    if (!release)
        throw DeviceAccessException(u"No release result returned"_s);
    co_return std::move(*release);
}

QCoro::Task<std::optional<DevicePreview>> DeviceService::preview(QString deviceId, QString objectId)
{
    // Not a coroutine itself: the channel's task is handed on, so what it throws reaches whoever
    // awaits it, untranslated.
    return m_channel.preview(std::move(deviceId), std::move(objectId));
}

QCoro::Task<bool> DeviceService::copyToShow(QString deviceId, QString objectId, QString tempPath)
{
    QCoro::Task<CopyResult> copying = m_channel.copyObject(std::move(deviceId), std::move(objectId), std::move(tempPath));
    const CopyResult copied = co_await std::move(copying);
    // Every other outcome becomes false, and its error text is dropped.
    co_return copied.outcome == ObjectOutcome::ok;
}

} // namespace tarvane::app
