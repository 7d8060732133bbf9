/*
 * Turns one map from the host's stream into a typed event, or into nothing; the event word is read
 * first because it decides which other key is looked at.
 */
#include "app/models/device_event.h"

#include "app/models/reply_reading.h"
#include "protocol/bridge_protocol.h"

namespace tarvane::app {

namespace device_event = protocol::device_event;

std::optional<DeviceEvent> DeviceEvent::fromMap(const engine::EncodableMap &map)
{
    const std::optional<QString> word = reply::stringAt(map, device_event::kEvent);
    const std::optional<DeviceEventKind> kind = word ? DeviceEventKind::fromName(*word) : std::nullopt;
    if (!kind)
        return std::nullopt;
    if (*kind != DeviceEventKind::monitor)
        return DeviceEvent{.kind = *kind, .port = reply::textAt(map, device_event::kPort)};
    // A source this version does not know is no monitor it can rely on.
    const std::optional<QString> source = reply::stringAt(map, device_event::kSource);
    const bool udev = source && *source == QLatin1StringView(device_event::kSourceUdev.data(),
                                                             static_cast<qsizetype>(device_event::kSourceUdev.size()));
    // A monitor event without a source also reads as none; unknown stays the mark of a source no
    // monitor event has given yet.
    return DeviceEvent{.kind = *kind, .source = udev ? HotplugSource::udev : HotplugSource::none};
}

} // namespace tarvane::app
