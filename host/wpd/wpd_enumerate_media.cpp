#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_device_holder.h"
#include "host/wpd/wpd_media.h"
#include "host/wpd/wpd_operations.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tarvane::wpd {

using namespace devices;

namespace {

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

} // namespace

protocol::WpdMediaListing WpdEnumerateMedia(const std::string &deviceId)
{
    protocol::WpdMediaListing listing;
    ComApartmentGuard apartment;
    if (!apartment.usable()) {
        listing.error = kApartmentFailureText;
        return listing;
    }
    std::unique_ptr<Device> device;
    if (HResult hr = WpdOpenDevice(deviceId, kReadAccess, device); Failed(hr)) {
        listing.hresult = hr;
        listing.holder = WpdHolderAfterOpen(deviceId, hr);
        listing.error = listing.holder ? WpdHolderText(*listing.holder) : WpdFailureText("Open device", hr);
        return listing;
    }
    DeviceCloser closer(device.get());

    WpdContentAccess access;
    if (HResult hr = WpdPrepareContentAccess(*device,
                                             {PropertyKey::ObjectName, PropertyKey::OriginalFileName, PropertyKey::ContentType,
                                              PropertyKey::Size, PropertyKey::DateCreated, PropertyKey::DateModified},
                                             access);
        Failed(hr)) {
        listing.hresult = hr;
        listing.error = WpdFailureText("Prepare content access", hr);
        return listing;
    }

    // Candidates are kept until the walk ends: only then is it known whether a camera folder exists.
    std::vector<protocol::WpdMediaObject> candidates;
    std::vector<bool> underCameraFolder;
    std::vector<std::uint64_t> candidateFolder;
    // Files that are no media, named up to the limit on each side of that question: below a camera folder, and
    // elsewhere (which count only when no camera folder turns up).
    OtherFiles otherInCameraFolder;
    OtherFiles otherElsewhere;
    WpdWalkHooks hooks;
    hooks.keepLabels = true;
    hooks.onFile = [&](const WpdWalkChild &child) {
        if (WpdClassifyName(child.name) == WpdMediaClass::Other) {
            OtherFiles &others = child.parent.underCameraFolder ? otherInCameraFolder : otherElsewhere;
            if (others.paths.size() < protocol::kOtherFilesShown) {
                const std::string name = child.name.empty() ? WpdNameFromObjectId(child.objectId) : WideToUtf8(child.name);
                others.paths.push_back(WpdChildPath(child.parent.path, name));
            }
            ++others.count;
            return;
        }
        std::uint64_t size = 0;
        if (Failed(child.values.GetUnsignedLargeIntegerValue(PropertyKey::Size, size)))
            size = 0;
        std::string date = WpdFormatDate(child.values, PropertyKey::DateCreated);
        if (date.empty())
            date = WpdFormatDate(child.values, PropertyKey::DateModified);
        candidates.push_back(protocol::WpdMediaObject{WideToUtf8(child.objectId), WideToUtf8(child.name),
                                                      child.parent.label, static_cast<std::int64_t>(size), std::move(date)});
        underCameraFolder.push_back(child.parent.underCameraFolder);
        candidateFolder.push_back(child.parent.number);
    };
    std::vector<UnreadablePlace> unreadable;
    // Objects are named while the walk still has the device, but only as many as can be shown: the first of
    // those that count whatever the walk finds later, and the first of those that count only without a
    // camera folder.
    std::size_t namedCounting = 0;
    std::size_t namedOthers = 0;
    hooks.onUnreadable = [&](const WpdWalkEntry &where, const std::u16string *child) {
        UnreadablePlace place{where.path, where.number, where.underCameraFolder, where.level <= 1, {}, child == nullptr};
        if (child) {
            const bool countsAnyway = place.counts(true);
            std::size_t &named = countsAnyway ? namedCounting : namedOthers;
            if (named < protocol::kUnreadableObjectsShown) {
                place.object = WpdChildPath(where.path, WpdNameOfUnreadable(*access.properties, *child));
                ++named;
            }
        }
        unreadable.push_back(std::move(place));
    };
    const bool cameraFolderFound = WpdObjectWalk(*device, access, hooks);
    OtherFiles &others = cameraFolderFound ? otherInCameraFolder : otherElsewhere;
    listing.otherFiles = std::move(others.paths);
    listing.otherFilesCount = others.count;

    // Every folder with a failure was not listed whole, whether or not it is counted: its items say so.
    std::unordered_set<std::uint64_t> incompleteFolders;
    for (const UnreadablePlace &place : unreadable)
        incompleteFolders.insert(place.folder);

    std::unordered_map<std::uint64_t, std::int64_t> listedInFolder;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (cameraFolderFound && !underCameraFolder[i])
            continue;
        if (incompleteFolders.contains(candidateFolder[i])) {
            listing.incompleteItems.push_back(static_cast<std::int64_t>(listing.items.size()));
            ++listedInFolder[candidateFolder[i]];
        }
        listing.items.push_back(std::move(candidates[i]));
    }

    std::unordered_map<std::string, std::int64_t> listedInPath;
    std::unordered_set<std::string> unlistedPaths;
    std::unordered_set<std::uint64_t> foldersSummed;
    for (const UnreadablePlace &place : unreadable) {
        if (!place.counts(cameraFolderFound))
            continue;
        ++listing.unreadable;
        auto &paths = listing.unreadablePaths;
        if (paths.size() < protocol::kUnreadablePathsShown && std::find(paths.begin(), paths.end(), place.path) == paths.end())
            paths.push_back(place.path);
        if (place.listingFailed)
            unlistedPaths.insert(place.path);
        if (!place.object.empty() && listing.unreadableObjects.size() < protocol::kUnreadableObjectsShown)
            listing.unreadableObjects.push_back(place.object);
        if (foldersSummed.insert(place.folder).second)
            listedInPath[place.path] += listedInFolder[place.folder];
    }
    for (const std::string &path : listing.unreadablePaths) {
        listing.unreadableListed.push_back(listedInPath[path]);
        listing.unreadableUnlisted.push_back(unlistedPaths.contains(path));
    }
    WpdAddRoute(deviceId, listing.port, listing.library);
    return listing;
}

} // namespace tarvane::wpd
