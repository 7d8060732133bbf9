/*
 * Forwards hot-plug events from a udev monitor and, when fixture folders are given, from a folder
 * watch into one event channel. Both sources call send(), which passes the event to the current
 * listener's sink or drops it when there is none. Subscribing stores the sink and sends the
 * monitor's state through it first.
 */
#include "host/hotplug/device_event_stream.h"

#include "protocol/bridge_protocol.h"

namespace tarvane::host {

DeviceEventStream::DeviceEventStream(engine::BinaryMessenger &messenger, std::string udevControl,
                                     std::vector<std::filesystem::path> simulatedFolders)
    : m_channel(messenger, std::string(protocol::kDeviceEventChannel))
    , m_udev([this](const protocol::HotplugEvent &event) { send(event); }, std::move(udevControl))
{
    // Without folders no watch is made, so no timer polls.
    if (!simulatedFolders.empty())
        m_simulated.emplace(std::move(simulatedFolders), [this](const protocol::HotplugEvent &event) { send(event); });
    m_channel.setStreamHandler(engine::StreamHandler{
        .onListen = [this](const engine::EncodableValue &, std::unique_ptr<engine::EventSink> sink)
            -> std::optional<engine::ErrorEnvelope> {
            m_sink = std::move(sink);
            m_sink->success(protocol::monitorEventMap(source()));
            return std::nullopt;
        },
        .onCancel = [this](const engine::EncodableValue &) -> std::optional<engine::ErrorEnvelope> {
            m_sink.reset();
            return std::nullopt;
        },
    });
}

DeviceEventStream::~DeviceEventStream()
{
    // The stream callbacks capture this, so they are detached before the members go.
    m_channel.setStreamHandler(std::nullopt);
}

std::string_view DeviceEventStream::source() const
{
    return m_udev.active() ? protocol::device_event::kSourceUdev : protocol::device_event::kSourceNone;
}

void DeviceEventStream::send(const protocol::HotplugEvent &event)
{
    if (m_sink)
        m_sink->success(protocol::hotplugEventMap(event));
}

} // namespace tarvane::host
