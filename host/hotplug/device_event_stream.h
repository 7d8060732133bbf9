#pragma once

#include "engine/event_channel.h"
#include "host/hotplug/simulated_folder_watch.h"
#include "host/hotplug/udev_monitor.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvane::host {

// The host's end of "tarvane/device_events" (protocol::kDeviceEventChannel): tells each new listener first
// whether the system's hot-plug events are followed ("monitor", "udev" or "none"), then every phone plugged in
// or out, as udev reports it and as the simulated fixture folders come and go. Events while nobody listens are
// dropped: a new listener searches for itself.
class DeviceEventStream
{
public:
    // udevControl: see UdevMonitor. simulatedFolders: the fixture folders to watch; none watches none.
    DeviceEventStream(engine::BinaryMessenger &messenger, std::string udevControl = UdevMonitor::kDaemonControl,
                      std::vector<std::filesystem::path> simulatedFolders = {});
    ~DeviceEventStream();
    DeviceEventStream(const DeviceEventStream &) = delete;
    DeviceEventStream &operator=(const DeviceEventStream &) = delete;

    // "udev" or "none", as the stream announces it; why not, when "none".
    [[nodiscard]] std::string_view source() const;
    [[nodiscard]] const std::string &monitorFailure() const { return m_udev.failure(); }

private:
    void send(const protocol::HotplugEvent &event);

    engine::EventChannel m_channel;
    std::unique_ptr<engine::EventSink> m_sink;
    UdevMonitor m_udev;
    std::optional<SimulatedFolderWatch> m_simulated;
};

} // namespace tarvane::host
