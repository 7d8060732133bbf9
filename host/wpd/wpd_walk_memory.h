#pragma once

#include "protocol/wpd_records.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// The listing that the last walk of each device gave, kept for a listing that follows at once: a search's scan
// and then the listing of the run it starts read the same tree, and through libgphoto2 each walk of a phone with
// ten thousand photos costs seconds.
//
// A kept listing is handed out only
//  - within kWalkReuseWindow of the end of its walk (a walk of ten thousand objects may itself take longer than
//    the window: counted from its start, the walk would be of no use to the listing that follows it),
//  - in the same device session as its walk (devices::Device::Session, never 0): the device was not let go,
//    unplugged or replaced in between, and
//  - when nothing was deleted from the device since its walk began (this program never writes to a device).
// So it never shows an object this program deleted since; it may miss an object that appeared on the device while
// it was walked or in the few seconds since, as a listing begun a moment earlier would (such an object is left on
// the device and listed by the next search).
namespace tarvane::wpd {

inline constexpr std::chrono::seconds kWalkReuseWindow{5};

class WpdWalkMemory {
public:
    using Clock = std::chrono::steady_clock;

    // What a walk is, taken before it reads the device; keep() needs it.
    struct Walk {
        std::string deviceId;
        std::uint64_t session = 0;
        std::uint64_t changes = 0;
        Clock::time_point started;
        Clock::time_point ended{}; // set when it is kept
    };

    // The process's memory; it lives to the very end of the process.
    static WpdWalkMemory &instance();

    [[nodiscard]] Walk begin(const std::string &deviceId, std::uint64_t session);
    // Keeps the walk's listing, unless the device changed while it ran (or its backend keeps no sessions).
    void keep(const Walk &walk, const protocol::WpdMediaListing &listing);
    // The listing of a walk of this device in this session that may still be used, if there is one.
    [[nodiscard]] std::optional<protocol::WpdMediaListing> recall(const std::string &deviceId, std::uint64_t session);
    // What is kept of walks past their reuse window can no longer be handed out: its memory goes. Called as each
    // copy begins: a run copies after its listing, and the listing of a phone of many files is large.
    void forgetStale(Clock::time_point now = Clock::now());
    // The device is about to change, or did: what was kept of it goes, and walks that run meanwhile are not kept.
    // Called both before and after a deletion.
    void forget(const std::string &deviceId);
    // How often forget() was called for the device: a walk begun before the count moved may show what is gone.
    [[nodiscard]] std::uint64_t changesOf(const std::string &deviceId);

private:
    struct Kept {
        std::uint64_t changes = 0; // deletions begun or ended on the device, in this process
        std::optional<Walk> walk;
        protocol::WpdMediaListing listing;
    };
    WpdWalkMemory() = default;

    std::mutex m_mutex;
    std::map<std::string, Kept> m_devices;
};

} // namespace tarvane::wpd
