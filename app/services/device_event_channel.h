#pragma once

#include "app/models/device_event.h"
#include "engine/event_channel.h"

#include <functional>
#include <memory>

namespace tarvane::app {

// The application's end of the host's device stream (protocol::kDeviceEventChannel): phones plugged in or out,
// and what the host follows them with.
class DeviceEventChannel
{
public:
    explicit DeviceEventChannel(engine::BinaryMessenger &messenger);

    // Subscribes (a new listen each call); each event this version knows reaches onEvent on the UI thread, others
    // are dropped. Destroying or cancelling the subscription sends the stream's cancel.
    [[nodiscard]] std::unique_ptr<engine::EventSubscription> listen(std::function<void(const DeviceEvent &)> onEvent);

private:
    engine::EventChannel m_events;
};

} // namespace tarvane::app
