/*
 * Passes the host's device events to a callback, reading each with reply::deviceEventOf; values
 * that are not maps or give no event are dropped.
 */
#include "app/services/device_event_channel.h"

#include "app/services/device_client/device_records.h"
#include "protocol/bridge_protocol.h"

namespace tarvane::app {

DeviceEventChannel::DeviceEventChannel(engine::BinaryMessenger &messenger)
    : m_events(messenger, std::string(protocol::kDeviceEventChannel))
{
}

std::unique_ptr<engine::EventSubscription> DeviceEventChannel::listen(std::function<void(const DeviceEvent &)> onEvent)
{
    return m_events.listen([onEvent = std::move(onEvent)](const engine::EncodableValue &value) {
        const auto *map = value.getIf<engine::EncodableMap>();
        // Testing onEvent here keeps an empty function from throwing std::bad_function_call when
        // an event comes.
        if (!map || !onEvent)
            return;
        if (const std::optional<DeviceEvent> event = reply::deviceEventOf(*map))
            onEvent(*event);
    });
}

} // namespace tarvane::app
