#pragma once

#include "host/hotplug/usb_event_filter.h"

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace tarvane::host {

// Follows the system's hot-plug events: a udev monitor on the "udev" netlink group, filtered on whole USB
// devices, whose socket is watched on the Qt event loop of the thread that made it. Each event that may be a
// phone (UsbEventFilter) reaches the listener there.
class UdevMonitor
{
public:
    using Listener = std::function<void(const protocol::HotplugEvent &event)>;

    // Present while a udev daemon runs. Without one, libudev still hands out a monitor, which never hears a
    // thing (containers, chroots): that is told apart here rather than trusted.
    static constexpr const char *kDaemonControl = "/run/udev/control";

    explicit UdevMonitor(Listener listener, std::string daemonControl = kDaemonControl);
    ~UdevMonitor();
    UdevMonitor(const UdevMonitor &) = delete;
    UdevMonitor &operator=(const UdevMonitor &) = delete;

    // Whether events can arrive; when not, failure() says why in one line.
    [[nodiscard]] bool active() const { return m_notifier != nullptr; }
    [[nodiscard]] const std::string &failure() const { return m_failure; }

private:
    bool open(const std::string &daemonControl);
    void readEvents();

    Listener m_listener;
    UsbEventFilter m_filter;
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::string m_failure;
};

} // namespace tarvane::host
