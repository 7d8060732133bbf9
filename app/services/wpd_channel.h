#pragma once

#include "app/services/device_client/device_records.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvane::app {

// The application's thin client of the device bridge: one operation per bridge method and the
// copy-progress stream. Each reply arrives read into its record (see device_records.h), with the defaults for
// absent replies. It converts no errors: a bridge error arrives as engine::BridgeError, an unknown method as
// engine::MissingImplementationError, a reply its reader refuses as reply::MalformedReplyError.
class WpdChannel
{
public:
    explicit WpdChannel(engine::BinaryMessenger &messenger);

    // The device list's entries in the host's order, each read on its own; an absent reply gives an empty list.
    [[nodiscard]] QCoro::Task<std::vector<reply::DeviceListEntry>> listDevices();
    // The scan, or none when the reply is absent (or not a map).
    [[nodiscard]] QCoro::Task<std::optional<DeviceScanResult>> scanMedia(QString deviceId);
    // The same of the top of the device only: its status in a few requests, no file counted (see
    // DeviceScanResult::counted).
    [[nodiscard]] QCoro::Task<std::optional<DeviceScanResult>> scanTopOfMedia(QString deviceId);
    // The listing (media items and what could not be read); an absent reply (or not a map) lists nothing.
    [[nodiscard]] QCoro::Task<DeviceListing> enumerateMedia(QString deviceId);
    // The listing streamed under the name `stream`: onSlice gets each slice of it on the UI thread as the host
    // lists the device's folders, and the reply holds what no slice did (DeviceListing::streamed counts those).
    // Listens on the event stream for the listing's length: no copy may run meanwhile (the application holds one
    // subscription of that stream at a time).
    [[nodiscard]] QCoro::Task<DeviceListing> enumerateMediaStreaming(QString deviceId, QString stream,
                                                                     std::function<void(ListingSlice)> onSlice);
    // What became of a copy into tempPath.
    [[nodiscard]] QCoro::Task<CopyResult> copyObject(QString deviceId, QString objectId, QString tempPath);
    // true, false, or none when the host has no answer.
    [[nodiscard]] QCoro::Task<std::optional<bool>> canDelete(QString deviceId, QString objectId);
    // What became of a deletion. A non-empty objectStamp (the CopyResult::objectStamp of the object's copy) is sent
    // along: the host then deletes only an object that still looks as it did when it was copied, and answers
    // changed otherwise.
    [[nodiscard]] QCoro::Task<DeleteResult> deleteObject(QString deviceId, QString objectId, QString objectStamp = {});
    // The reply of asking the program that holds the device to let it go, or none when it is absent.
    [[nodiscard]] QCoro::Task<std::optional<DeviceRelease>> releaseDevice(QString deviceId);
    // The small picture the device keeps of the object, or none when it has none that can be shown. Throws
    // DeviceAccessException when the device could not be asked, reply::MalformedReplyError for a reply that
    // breaks the protocol.
    [[nodiscard]] QCoro::Task<std::optional<DevicePreview>> preview(QString deviceId, QString objectId);
    // Asks the host to stop the running copy; sends no arguments.
    [[nodiscard]] QCoro::Task<> cancel();
    // Asks the host to stop the streamed listing of that name: its reply is then an error.
    [[nodiscard]] QCoro::Task<> cancelListing(QString stream);

    // Subscribes to progress events (a new listen each call); events that are not maps are dropped.
    // Destroying or cancelling the subscription sends the stream's cancel.
    [[nodiscard]] std::unique_ptr<engine::EventSubscription> copyProgress(std::function<void(const engine::EncodableMap &)> onEvent);

private:
    engine::MethodChannel m_methods;
    engine::EventChannel m_events;
};

} // namespace tarvane::app
