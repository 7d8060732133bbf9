/*
 * Scans one device: counts its files by class, sums their bytes and reports what lies directly in
 * its storages. WpdScanMedia hands over an early scan when there is one and otherwise reads the
 * device; the entry points that read share scanDevice, told apart by a flag for the whole tree or
 * only its top. There the walk's hooks fill local counters, and which of them count is decided
 * once the walk has told whether a camera folder exists. A whole walk also leaves its listing in
 * WpdWalkMemory.
 */
#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_device_holder.h"
#include "host/wpd/wpd_early_scan.h"
#include "host/wpd/wpd_listing_walk.h"
#include "host/wpd/wpd_media.h"
#include "host/wpd/wpd_operations.h"
#include "host/wpd/wpd_walk_memory.h"

#include <array>

namespace tarvane::wpd {

using namespace devices;

namespace {

constexpr std::size_t kStorageChildrenShown = 12;

// Five class counters and a byte sum.
struct Counters {
    std::array<std::int64_t, 5> perClass{};
    std::int64_t bytes = 0;

    void add(WpdMediaClass mediaClass, std::int64_t size)
    {
        ++perClass[static_cast<std::size_t>(mediaClass)];
        bytes += size;
    }
};

// Keeps what the report already holds, such as port and library, and overwrites the status: a
// caller that wants one other than kScanError sets it afterwards.
protocol::WpdScanReport failed(protocol::WpdScanReport report, const char *step, HResult hr)
{
    report.status = protocol::kScanError;
    report.hresult = hr;
    report.error = WpdFailureText(step, hr);
    return report;
}

protocol::WpdScanReport scanDevice(const std::string &deviceId, bool wholeTree);

} // namespace

protocol::WpdScanReport WpdScanMedia(const std::string &deviceId)
{
    if (std::optional<protocol::WpdScanReport> early = WpdEarlyScan::instance().take(deviceId))
        return std::move(*early);
    return WpdScanMediaNow(deviceId);
}

protocol::WpdScanReport WpdScanMediaNow(const std::string &deviceId)
{
    return scanDevice(deviceId, true);
}

protocol::WpdScanReport WpdScanTopOfMedia(const std::string &deviceId)
{
    return scanDevice(deviceId, false);
}

namespace {

protocol::WpdScanReport scanDevice(const std::string &deviceId, bool wholeTree)
{
    protocol::WpdScanReport report;
    report.counted = wholeTree;
    WpdAddRoute(deviceId, report.port, report.library);
    // Declared before the device and what is made from it, so it is destroyed after them.
    ComApartmentGuard apartment;
    if (!apartment.usable()) {
        report.status = protocol::kScanError;
        report.error = kApartmentFailureText;
        return report;
    }

    // The scan opens the device with its own steps, each reported by name.
    std::unique_ptr<PropertyValues> clientInformation;
    if (HResult hr = CreatePropertyValues(clientInformation); Failed(hr))
        return failed(std::move(report), "Create client values", hr);
    SetClientInformation(*clientInformation, 1, kReadAccess);
    std::unique_ptr<Device> device;
    if (HResult hr = CreateDevice(device); Failed(hr))
        return failed(std::move(report), "Create PortableDevice", hr);
    if (HResult hr = device->Open(Utf8ToWide(deviceId), *clientInformation); Failed(hr)) {
        if (hr == hr::kAccessDenied) {
            report.status = protocol::kScanAccessDenied;
            report.hresult = hr;
            return report;
        }
        if (auto holder = WpdHolderAfterOpen(deviceId, hr)) {
            report = failed(std::move(report), "Open device", hr);
            report.status = protocol::kScanBusy;
            report.holder = std::move(holder);
            return report;
        }
        return failed(std::move(report), "Open device", hr);
    }
    DeviceCloser closer(device.get());

    // The walk reads what a listing needs too, and gathers it: the listing that follows a search (the run that
    // starts) then does not read the whole tree again. The dates cost nothing more through libgphoto2.
    WpdContentAccess access;
    if (HResult hr = WpdPrepareListingAccess(*device, access); Failed(hr))
        return failed(std::move(report), "Prepare content access", hr);
    WpdWalkMemory &memory = WpdWalkMemory::instance();
    // Noted before the walk reads anything: a deletion during it calls forget() before and after,
    // so a change count of 2 here is 4 by then and keep() drops the listing.
    const WpdWalkMemory::Walk walk = memory.begin(deviceId, device->Session());
    WpdListingCollector listing(*access.properties);

    Counters allFiles;
    Counters cameraFiles;
    std::int64_t storages = 0;
    std::int64_t levelOneObjects = 0;
    WpdWalkHooks hooks;
    // The top: the storages (level 1) are listed, nothing found in them is.
    if (!wholeTree)
        hooks.deepestLevel = 1;
    hooks.onChild = [&](const WpdWalkChild &child) {
        if (child.parent.level == 0 && child.contentType == content_type::kFunctionalObject)
            ++storages;
        // The count goes on when the shown names are full: 30 objects give 12 names and a
        // levelOneObjects of 30.
        if (child.parent.level == 1) {
            ++levelOneObjects;
            if (report.storageChildren.size() < kStorageChildrenShown)
                report.storageChildren.push_back(WideToUtf8(child.name));
        }
    };
    // A file of unreadable size still counts in its class, with 0 bytes. One below a camera folder
    // goes into both counters.
    hooks.onFile = [&](const WpdWalkChild &child) {
        std::uint64_t size = 0;
        if (Failed(child.values.GetUnsignedLargeIntegerValue(PropertyKey::Size, size)))
            size = 0;
        const WpdMediaClass mediaClass = WpdClassifyName(child.name);
        allFiles.add(mediaClass, static_cast<std::int64_t>(size));
        if (child.parent.underCameraFolder)
            cameraFiles.add(mediaClass, static_cast<std::int64_t>(size));
    };
    // Attached after onChild and onFile are set: assigning either later would replace the
    // collector's work.
    listing.attach(hooks);
    report.dcimFound = WpdObjectWalk(*device, access, hooks);
    // Only a whole walk is kept, since a later listing would take a kept one for complete.
    if (wholeTree)
        memory.keep(walk, listing.finish(report.dcimFound));

    // A top scan may meet files too, but its partial counts stay out of the report. With 100
    // photos below a camera folder and 3 elsewhere, photos is 100; without a camera folder it
    // would count photos wherever they lie.
    const Counters none;
    const Counters &chosen = !wholeTree ? none : report.dcimFound ? cameraFiles : allFiles;
    report.photos = chosen.perClass[0];
    report.videos = chosen.perClass[1];
    report.screenshots = chosen.perClass[2];
    report.sidecars = chosen.perClass[3];
    report.others = chosen.perClass[4];
    report.totalBytes = chosen.bytes;
    report.status = storages == 0 ? protocol::kScanNoStorage
                    : levelOneObjects == 0 ? protocol::kScanEmptyStorage
                                           : protocol::kScanOk;
    return report;
}

} // namespace

} // namespace tarvane::wpd
