#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_media.h"
#include "host/wpd/wpd_operations.h"

namespace tarvane::wpd {

using namespace devices;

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
    const bool cameraFolderFound = WpdObjectWalk(*device, access, hooks);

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
