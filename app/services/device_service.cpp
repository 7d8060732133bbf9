/*
 * Asks the host about devices over the channel and turns its loosely typed replies into model
 * objects. Most calls await the reply, rethrow a BridgeError as DeviceAccessException and hand the
 * map to the model's fromMap. listDevices and preview do not translate errors, so their callers
 * must be ready for the channel's own exceptions.
 */
#include "app/services/device_service.h"

#include "app/models/device_access_exception.h"
#include "app/models/reply_reading.h"

#include <QString>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

DeviceAccessException accessFailure(const engine::BridgeError &error)
{
    // The error's code stands in when it carries no message.
    return DeviceAccessException(QString::fromStdString(error.message().value_or(error.code())));
}

std::vector<DeviceInfo> devicesFrom(const engine::EncodableList &maps)
{
    std::vector<DeviceInfo> devices;
    devices.reserve(maps.size());
    for (const auto &entry : maps) {
        const auto *map = entry.getIf<engine::EncodableMap>();
        // One bad entry fails the whole list rather than being skipped.
        if (!map)
            throw reply::MalformedReplyError("Malformed device list: an entry is not a map");
        devices.push_back(DeviceInfo::fromMap(*map));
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
    engine::EncodableList maps;
    try {
        maps = co_await m_channel.listDevices();
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
    // Parsed outside the try, so a MalformedReplyError is not turned into an access failure.
    std::vector<DeviceInfo> apple = devicesFrom(maps);
    std::erase_if(apple, [](const DeviceInfo &device) { return !device.isApple(); });
    co_return apple;
}

QCoro::Task<std::optional<DeviceInfo>> DeviceService::findAppleDevice()
{
    const std::vector<DeviceInfo> apple = co_await findAppleDevices();
    // The first in the host's order; no Apple device is an empty result, not an error.
    co_return apple.empty() ? std::nullopt : std::optional(apple.front());
}

// The device is taken by value so that the coroutine keeps its own copy while suspended.
QCoro::Task<DeviceScanResult> DeviceService::scanMediaSummary(DeviceInfo device)
{
    std::optional<engine::EncodableMap> map;
    try {
        map = co_await m_channel.scanMedia(device.id());
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
    if (!map)
        throw DeviceAccessException(u"No scan result returned"_s);
    co_return DeviceScanResult::fromMap(*map);
}

QCoro::Task<DeviceListing> DeviceService::enumerateMedia(DeviceInfo device)
{
    std::optional<engine::EncodableMap> map;
    try {
        map = co_await m_channel.enumerateMedia(device.id());
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
    // Unlike a scan or a release, a missing reply here is not a failure: it gives a default
    // DeviceListing.
    co_return map ? DeviceListing::fromMap(std::move(*map)) : DeviceListing();
}

QCoro::Task<DeviceRelease> DeviceService::releaseDevice(DeviceInfo device)
{
    std::optional<engine::EncodableMap> map;
    try {
        map = co_await m_channel.releaseDevice(device.id());
    } catch (const engine::BridgeError &error) {
        throw accessFailure(error);
    }
    if (!map)
        throw DeviceAccessException(u"No release result returned"_s);
    co_return DeviceRelease::fromMap(*map);
}

QCoro::Task<std::optional<DevicePreview>> DeviceService::preview(QString deviceId, QString objectId)
{
    // Not a coroutine itself: it hands on the channel's task directly.
    return m_channel.preview(std::move(deviceId), std::move(objectId));
}

} // namespace tarvane::app
