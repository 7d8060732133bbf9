#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_media.h"
#include "host/wpd/wpd_operations.h"

#include <algorithm>

namespace tarvane::wpd {

using namespace devices;

namespace {

// Where reading failed during the walk, kept until it is known whether a camera folder exists.
struct UnreadablePlace {
    std::string path;
    bool underCameraFolder = false;
    // The root, a storage, or an object directly in a storage: it could itself be, or hold, the camera folder.
    bool mayHoldCameraFolder = false;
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
        listing.error = WpdFailureText("Open device", hr);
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
    WpdWalkHooks hooks;
    hooks.keepLabels = true;
    hooks.onFile = [&](const WpdWalkChild &child) {
        if (WpdClassifyName(child.name) == WpdMediaClass::Other)
            return;
        std::uint64_t size = 0;
        if (Failed(child.values.GetUnsignedLargeIntegerValue(PropertyKey::Size, size)))
            size = 0;
        std::string date = WpdFormatDate(child.values, PropertyKey::DateCreated);
        if (date.empty())
            date = WpdFormatDate(child.values, PropertyKey::DateModified);
        candidates.push_back(protocol::WpdMediaObject{WideToUtf8(child.objectId), WideToUtf8(child.name),
                                                      child.parent.label, static_cast<std::int64_t>(size), std::move(date)});
        underCameraFolder.push_back(child.parent.underCameraFolder);
    };
    std::vector<UnreadablePlace> unreadable;
    hooks.onUnreadable = [&](const WpdWalkEntry &where, bool) {
        unreadable.push_back(UnreadablePlace{where.path, where.underCameraFolder, where.level <= 1});
    };
    const bool cameraFolderFound = WpdObjectWalk(*device, access, hooks);

    // Only what could have held listed media counts: with a camera folder, what lies outside it does not.
    for (const UnreadablePlace &place : unreadable) {
        if (cameraFolderFound && !place.underCameraFolder && !place.mayHoldCameraFolder)
            continue;
        ++listing.unreadable;
        auto &paths = listing.unreadablePaths;
        if (paths.size() < protocol::kUnreadablePathsShown && std::find(paths.begin(), paths.end(), place.path) == paths.end())
            paths.push_back(place.path);
    }

    if (!cameraFolderFound) {
        listing.items = std::move(candidates);
        return listing;
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (underCameraFolder[i])
            listing.items.push_back(std::move(candidates[i]));
    }
    return listing;
}

} // namespace tarvane::wpd
