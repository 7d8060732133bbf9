#pragma once

#include "host/wpd/wpd_device_access.h"
#include "protocol/wpd_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// Building a media listing from a walk of the object tree, so that any walk that reads the listing's values can
// give one: the listing's own, and a scan's.
namespace tarvane::wpd {

// Content access with the values a listing reads (names, content type, size and both dates).
[[nodiscard]] HResult WpdPrepareListingAccess(devices::Device &device, WpdContentAccess &access);

// Gathers the listing during one walk. Unreadable children are named through `properties` as the walk meets them,
// while it still has the device. Neither copied nor moved: the hooks it attaches refer to it.
class WpdListingCollector {
public:
    explicit WpdListingCollector(devices::DeviceProperties &properties) : m_properties(properties) {}
    WpdListingCollector(const WpdListingCollector &) = delete;
    WpdListingCollector &operator=(const WpdListingCollector &) = delete;

    using SliceSink = std::function<void(protocol::WpdListingSlice slice)>;

    // Streams the listing: as each folder is done with, `sink` gets its files when they are certain to count (the
    // folder lies below a camera folder and was listed whole) and how far the walk is; those files are then not
    // kept, and finish() leaves them out of `items` and counts them in `streamed`. Called before attach().
    void streamTo(SliceSink sink) { m_sink = std::move(sink); }
    // Adds the collector's work to each hook, after what the hook already does; turns keepLabels on.
    void attach(WpdWalkHooks &hooks);
    // The listing, once the walk has ended; port and library are left to WpdAddRoute. Call once.
    [[nodiscard]] protocol::WpdMediaListing finish(bool cameraFolderFound);

private:
    // Where reading failed during the walk, kept until it is known whether a camera folder exists.
    struct UnreadablePlace {
        std::string path;
        std::uint64_t folder = 0; // the walk's number of the container
        bool underCameraFolder = false;
        // The root, a storage, or an object directly in a storage: it could itself be, or hold, the camera folder.
        bool mayHoldCameraFolder = false;
        std::string object; // "<folder path>/<name>" of a child whose values could not be read, when it was named
        bool listingFailed = false; // the folder itself could not be listed, or its listing broke off

        // Only what could have held listed media counts: with a camera folder, what lies outside it does not.
        [[nodiscard]] bool counts(bool cameraFolderFound) const
        {
            return !cameraFolderFound || underCameraFolder || mayHoldCameraFolder;
        }
    };
    struct OtherFiles {
        std::vector<std::string> paths;
        std::int64_t count = 0;
    };

    void onFile(const WpdWalkChild &child);
    void onUnreadable(const WpdWalkEntry &where, const std::u16string *child);
    void onFolderDone(const WpdWalkEntry &folder, std::int64_t listed, std::int64_t found);

    devices::DeviceProperties &m_properties;
    // Candidates are kept until the walk ends: only then is it known whether a camera folder exists.
    std::vector<protocol::WpdMediaObject> m_candidates;
    std::vector<bool> m_underCameraFolder;
    std::vector<std::uint64_t> m_candidateFolder;
    // Files that are no media, named up to the limit on each side of that question: below a camera folder, and
    // elsewhere (which count only when no camera folder turns up).
    OtherFiles m_otherInCameraFolder;
    OtherFiles m_otherElsewhere;
    std::vector<UnreadablePlace> m_unreadable;
    // Objects are named while the walk still has the device, but only as many as can be shown: the first of
    // those that count whatever the walk finds later, and the first of those that count only without a
    // camera folder.
    std::size_t m_namedCounting = 0;
    std::size_t m_namedOthers = 0;

    SliceSink m_sink;
    std::unordered_set<std::uint64_t> m_failedFolders; // the walk's numbers of folders with a failure
    std::size_t m_folderStart = 0;                     // the first candidate of the folder being listed
    std::int64_t m_streamed = 0;
};

} // namespace tarvane::wpd
