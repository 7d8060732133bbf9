#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_device_holder.h"
#include "host/wpd/wpd_early_listing.h"
#include "host/wpd/wpd_listing_walk.h"
#include "host/wpd/wpd_operations.h"
#include "host/wpd/wpd_walk_memory.h"

namespace tarvane::wpd {

using namespace devices;

protocol::WpdMediaListing WpdEnumerateMedia(const std::string &deviceId)
{
    const std::atomic_bool never = false;
    return WpdEnumerateMediaStreaming(deviceId, {}, never);
}

namespace {

// early: taken over when it can be; opened: told the device's session once it is open.
protocol::WpdMediaListing listMedia(const std::string &deviceId, const WpdSliceSink &sink, const std::atomic_bool &stop,
                                    WpdEarlyListing *early, const WpdEarlyListing::Opened &opened)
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
    if (opened)
        opened(device->Session());
    // Only a streamed listing takes the early walk over: its slices are sent as they came.
    if (early && sink) {
        if (std::optional<protocol::WpdMediaListing> taken = early->take(deviceId, device->Session(), sink, stop))
            return std::move(*taken);
    }

    WpdContentAccess access;
    if (HResult hr = WpdPrepareListingAccess(*device, access); Failed(hr)) {
        listing.hresult = hr;
        listing.error = WpdFailureText("Prepare content access", hr);
        return listing;
    }

    // The device is open, so its session is known: a walk of it in this session a moment ago serves.
    WpdWalkMemory &memory = WpdWalkMemory::instance();
    const std::uint64_t session = device->Session();
    if (std::optional<protocol::WpdMediaListing> kept = memory.recall(deviceId, session)) {
        listing = std::move(*kept);
    } else {
        const WpdWalkMemory::Walk walk = memory.begin(deviceId, session);
        WpdListingCollector collector(*access.properties);
        if (sink)
            collector.streamTo(sink);
        WpdWalkHooks hooks;
        hooks.stop = &stop;
        collector.attach(hooks);
        listing = collector.finish(WpdObjectWalk(*device, access, hooks));
        if (stop.load()) {
            // Part of a walk is no listing: nothing of it may pass for the device's files.
            listing = {};
            listing.error = kListingStoppedText;
            return listing;
        }
        // What was streamed is no longer at hand: only a whole listing is kept.
        if (listing.streamed == 0)
            memory.keep(walk, listing);
    }
    WpdAddRoute(deviceId, listing.port, listing.library);
    return listing;
}

} // namespace

protocol::WpdMediaListing WpdEnumerateMediaStreaming(const std::string &deviceId, const WpdSliceSink &sink,
                                                     const std::atomic_bool &stop)
{
    return listMedia(deviceId, sink, stop, &WpdEarlyListing::instance(), {});
}

protocol::WpdMediaListing WpdEnumerateMediaTaking(WpdEarlyListing &early, const std::string &deviceId,
                                                  const WpdSliceSink &sink, const std::atomic_bool &stop)
{
    return listMedia(deviceId, sink, stop, &early, {});
}

protocol::WpdMediaListing WpdEnumerateMediaEarly(const std::string &deviceId, const WpdSliceSink &sink,
                                                 const std::atomic_bool &stop, const WpdEarlyListing::Opened &opened)
{
    return listMedia(deviceId, sink, stop, nullptr, opened);
}

} // namespace tarvane::wpd
