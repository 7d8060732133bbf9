#pragma once

#include "app/controllers/device_findings.h"
#include "app/controllers/wake_list.h"
#include "app/models/device_event.h"
#include "app/models/device_listing.h"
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
        // A streamed listing grew by a folder: every group so far (the owner notifies). Unset: not told.
        std::function<void(const Units &units)> grew{};
    };

    // How far the listing of the device is, while it is streamed.
    struct ListingProgress {
        bool running = false;
        std::int64_t items = 0; // groups listed so far: photos and videos, a live photo's movie with its still
        std::int64_t foldersListed = 0;
        std::int64_t foldersFound = 0;
        friend bool operator==(const ListingProgress &, const ListingProgress &) = default;
    };

    // What a run may take instead of listing the device again.
    struct HeldListing {
        Units units{};
        UnreadableParts unreadable{};
        DeviceRoute route{};
        OtherFiles otherFiles{};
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

    // Whether searches look only at the top of the phone and the listing is streamed, its counts made from what it
    // lists (the window), or searches count every file and the listing comes whole (a run from the command line).
    void setStreams(bool on) { m_streams = on; }
    [[nodiscard]] bool streams() const { return m_streams; }

    // The device's files grouped, listed once for each search that found the device anew. While streamed, the
    // grew hook gets the groups so far as each folder arrives (the groups of one folder come together, as a
    // folder's files are grouped only with files of the same folder), and the whole listing is grouped once more
    // at its end. A second call for the same listing while it runs waits for it rather than listing again.
    [[nodiscard]] QCoro::Task<Units> groupsOf(DeviceInfo device);
    [[nodiscard]] const ListingProgress &listing() const { return m_progress; }
    // The counts of what the listing found so far, for a search that did not count the files: none before any
    // folder arrived. Live photos are left to the owner, which knows the groups.
    [[nodiscard]] std::optional<MediaSummary> listedSummary() const;
    // The listing held for the device, when a run may take it instead of listing again: it is complete, of the
    // search that is shown, no phone was plugged in or out since (the host follows hot-plug, so one would have
    // been told), and a look at the top of the phone right now finds it readable at the same port. Else none: the
    // run lists the phone itself. Once taken it is let go, since the run changes the phone.
    [[nodiscard]] QCoro::Task<std::optional<HeldListing>> listingForRun(DeviceInfo device);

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
    // The listing streamed, its groups told to the grew hook as they come.
    QCoro::Task<DeviceListing> streamListing(DeviceInfo device, std::uint64_t search);
    // A search found something else: the listing held goes.
    void forgetListing();

    struct Listed {
        QString deviceId{};
        std::uint64_t search = 0;
        Units units{};
        bool complete = false;
        std::uint64_t deviceEvents = 0; // m_deviceEvents when the listing ended
        UnreadableParts unreadable{};
        DeviceRoute route{};
        OtherFiles otherFiles{};
        std::optional<MediaSummary> summary{};
    };
    Listed m_listed;
    bool m_streams = false;
    bool m_listingRuns = false;
    WakeList m_listingEnded;
    ListingProgress m_progress;
    std::uint64_t m_streamsBegun = 0;
    QString m_stream; // the name of the listing streamed last
    std::uint64_t m_deviceEvents = 0; // phones plugged in or out, as the host told
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QTimer m_eventSettle;
    QTimer m_lockedLook;
};

} // namespace tarvane::app
