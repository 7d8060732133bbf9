#pragma once

#include "app/controllers/device_findings.h"
#include "app/models/device_event.h"
#include "app/models/media_unit.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvane::app {

class DeviceService;

// How long a DeviceWatch waits (declared outside it, to be a default argument of its constructor).
struct DeviceWatchIntervals {
    // How long after the first event of a burst the phones are looked at: a phone comes up as several devices
    // and interfaces, each announced.
    std::chrono::milliseconds eventSettle{300};
    // How long after each search a locked phone is looked at again, while the home screen shows.
    std::chrono::milliseconds lockedLook{1500};
};

// Which phone is connected and in what state: searches (shown or quiet), the host's hot-plug events and their
// settling, the looks again at a locked phone, and the release of a phone another program holds.
//
// It runs on the UI thread; whoever owns it outlives its operations' waits.
class DeviceWatch
{
public:
    using DebugSink = std::function<void(const QString &line)>;
    using Units = std::shared_ptr<const std::vector<MediaUnit>>;

    using Intervals = DeviceWatchIntervals;
    // What the watch asks of its owner.
    struct Hooks {
        std::function<bool()> idle;    // no transfer is under way (preparing, running or ended unseen)
        std::function<void()> changed; // something shown changed
        std::function<void()> found;   // a search made what it found current (the owner notifies)
    };

    DeviceWatch(DeviceService &deviceService, DebugSink debugSink, Hooks hooks, Intervals intervals = {});
    DeviceWatch(const DeviceWatch &) = delete;
    DeviceWatch &operator=(const DeviceWatch &) = delete;

    [[nodiscard]] const DeviceFindings &findings() const { return m_found; }
    [[nodiscard]] bool searching() const { return m_searching; }
    [[nodiscard]] bool releasing() const { return m_releasing; }
    [[nodiscard]] const std::optional<QString> &releaseError() const { return m_releaseError; }
    [[nodiscard]] HotplugSource hotplugSource() const { return m_hotplugSource; }
    // The device while it is ready, else none.
    [[nodiscard]] std::optional<DeviceInfo> readyDevice() const;

    // Status searching (notified at once), then the chosen Apple device (else the first) and its scan; the
    // owner's found hook at the end.
    [[nodiscard]] QCoro::Task<> refresh();
    // A quiet look for devices plugged in or out while idle (see TransferController::pollDevices).
    [[nodiscard]] QCoro::Task<> poll();
    // While busy: asks the host to make the holder let go, then searches again (see TransferController).
    [[nodiscard]] QCoro::Task<> release();
    // Makes the Apple device with this id the chosen one, and searches again.
    [[nodiscard]] QCoro::Task<> choose(QString id);
    // An event of the host's device stream: written as a debug line; a monitor event sets hotplugSource(); added
    // and removed ones lead to one quiet look once the burst has settled.
    void takeEvent(const DeviceEvent &event);
    // Whether the home screen is in view: a locked phone is looked at again only then.
    void setHomeScreenShown(bool shown);

    // The device's files grouped, listed once for each search that found the device anew.
    [[nodiscard]] QCoro::Task<Units> groupsOf(DeviceInfo device);

private:
    // showSearching publishes status searching first. quietWhenUnchanged: when it finds what is shown already,
    // nobody is notified and no debug line is written.
    QCoro::Task<> search(bool showSearching, bool quietWhenUnchanged = false);
    void lookAfterEvents();
    // Arms the next look at a locked phone when one is due, stops it otherwise.
    void followLockedDevice();
    void lookAgainAtLockedDevice();
    [[nodiscard]] bool lockedLookDue() const;

    DeviceService &m_deviceService;
    DebugSink m_debugSink;
    Hooks m_hooks;
    DeviceFindings m_found;
    std::optional<QString> m_chosenDeviceId;
    bool m_searching = false;
    bool m_releasing = false;
    std::optional<QString> m_releaseError;
    HotplugSource m_hotplugSource = HotplugSource::unknown;
    bool m_homeScreenShown = false;
    std::uint64_t m_searchesShown = 0; // counts the searches that showed something new
    struct Listed {
        QString deviceId{};
        std::uint64_t search = 0;
        Units units{};
    };
    Listed m_listed;
    QTimer m_eventSettle;
    QTimer m_lockedLook;
};

} // namespace tarvane::app
