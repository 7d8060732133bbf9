#pragma once

#include "app/models/device_preview.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvane::app {

// The application's thin client of the device bridge: one operation per bridge method and the
// copy-progress stream. It converts no errors: a bridge error arrives as engine::BridgeError, an unknown
// method as engine::MissingImplementationError. The only readings it applies are the defaults for absent
// replies, and the preview's, which it reads whole (DevicePreview::fromReply).
class WpdChannel
{
public:
    explicit WpdChannel(engine::BinaryMessenger &messenger);

    // Device maps in the host's order; an absent reply gives an empty list.
    [[nodiscard]] QCoro::Task<engine::EncodableList> listDevices();
    // The scan summary map, or none when the reply is absent (or not a map).
    [[nodiscard]] QCoro::Task<std::optional<engine::EncodableMap>> scanMedia(QString deviceId);
    // The listing map (media items and what could not be read), or none when the reply is absent (or not a map).
    [[nodiscard]] QCoro::Task<std::optional<engine::EncodableMap>> enumerateMedia(QString deviceId);
    // The transfer outcome map of a copy into tempPath, or none.
    [[nodiscard]] QCoro::Task<std::optional<engine::EncodableMap>> copyObject(QString deviceId, QString objectId, QString tempPath);
    // true, false, or none when the host has no answer.
    [[nodiscard]] QCoro::Task<std::optional<bool>> canDelete(QString deviceId, QString objectId);
    // The transfer outcome map of a deletion, or none. A non-empty objectStamp (the "objectStamp" of the object's
    // copy) is sent along: the host then deletes only an object that still looks as it did when it was copied,
    // and answers "changed" otherwise.
    [[nodiscard]] QCoro::Task<std::optional<engine::EncodableMap>> deleteObject(QString deviceId, QString objectId,
                                                                                 QString objectStamp = {});
    // The reply map of asking the program that holds the device to let it go, or none.
    [[nodiscard]] QCoro::Task<std::optional<engine::EncodableMap>> releaseDevice(QString deviceId);
    // The small picture the device keeps of the object, or none when it has none that can be shown. Throws
    // DeviceAccessException when the device could not be asked, reply::MalformedReplyError for a reply that
    // breaks the protocol.
    [[nodiscard]] QCoro::Task<std::optional<DevicePreview>> preview(QString deviceId, QString objectId);
    // Asks the host to stop the running copy; sends no arguments.
    [[nodiscard]] QCoro::Task<> cancel();

    // Subscribes to progress events (a new listen each call); events that are not maps are dropped.
    // Destroying or cancelling the subscription sends the stream's cancel.
    [[nodiscard]] std::unique_ptr<engine::EventSubscription> copyProgress(std::function<void(const engine::EncodableMap &)> onEvent);

private:
    engine::MethodChannel m_methods;
    engine::EventChannel m_events;
};

} // namespace tarvane::app
