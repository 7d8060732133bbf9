/*
 * Opens a udev monitor for USB devices and passes its events through a filter to a listener. The
 * constructor calls open(), which either ends with a socket notifier in place or leaves a reason
 * in m_failure, after which whatever it had acquired is released. From then on the notifier drives
 * readEvents() from the event loop; it collects each device's properties, lets the filter judge
 * them and calls the listener for the events it accepts.
 */
#include "host/hotplug/udev_monitor.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tarvane::host {

namespace {

std::string systemError(const char *what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

UsbEventProperties propertiesOf(udev_device *device)
{
    UsbEventProperties properties;
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device))
    {
        const char *value = udev_list_entry_get_value(entry);
        properties.emplace(udev_list_entry_get_name(entry), value ? value : "");
    }
    // The same facts through their own calls, in case a libudev keeps them apart from the property list.
    const std::pair<const char *, const char *> named[] = {{"ACTION", udev_device_get_action(device)},
                                                           {"SUBSYSTEM", udev_device_get_subsystem(device)},
                                                           {"DEVTYPE", udev_device_get_devtype(device)},
                                                           {"DEVPATH", udev_device_get_devpath(device)}};
    for (const auto &[name, value] : named) {
        // A device without an action or devtype gives null here, and that name is then left out.
        if (value)
            properties.emplace(name, value);
    }
    return properties;
}

} // namespace

UdevMonitor::UdevMonitor(Listener listener, std::string daemonControl)
    : m_listener(std::move(listener))
{
    if (!open(daemonControl)) {
        // open() can fail before either object exists, so each is tested. The monitor goes before
        // the context it was made from.
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
        // Cleared so that the destructor does not release them a second time.
        m_monitor = nullptr;
        m_udev = nullptr;
    }
}

UdevMonitor::~UdevMonitor()
{
    // The notifier watches the monitor's descriptor, so it must go before the monitor that owns
    // that descriptor.
    m_notifier.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool UdevMonitor::open(const std::string &daemonControl)
{
    if (::access(daemonControl.c_str(), F_OK) != 0) {
        m_failure = "no udev daemon runs (" + systemError(daemonControl.c_str(), errno) + ")";
        return false;
    }
    m_udev = udev_new();
    if (!m_udev) {
        m_failure = systemError("udev_new", errno);
        return false;
    }
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor) {
        m_failure = systemError("udev_monitor_new_from_netlink", errno);
        return false;
    }
    // The kernel filters by subsystem and devtype already, so a phone's interfaces do not wake us at all.
    if (const int status = udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device"); status < 0) {
        // libudev returns a negated errno here, so the sign is turned back for strerror: -12 is
        // reported as error 12.
        m_failure = systemError("udev_monitor_filter_add_match_subsystem_devtype", -status);
        return false;
    }
    if (const int status = udev_monitor_enable_receiving(m_monitor); status < 0) {
        m_failure = systemError("udev_monitor_enable_receiving", -status);
        return false;
    }
    const int fd = udev_monitor_get_fd(m_monitor);
    if (fd < 0) {
        m_failure = systemError("udev_monitor_get_fd", -fd);
        return false;
    }
    // Made last, after the steps that can fail, because active() takes its presence as success.
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    return true;
}

void UdevMonitor::readEvents()
{
    // The socket does not block: every event waiting is taken, then the notifier waits again.
    while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
        const UsbEventProperties properties = propertiesOf(device);
        // Each received device comes with a reference to drop; doing it before the filter runs
        // releases rejected events too.
        udev_device_unref(device);
        if (const auto event = m_filter.take(properties))
            m_listener(*event);
    }
}

} // namespace tarvane::host
