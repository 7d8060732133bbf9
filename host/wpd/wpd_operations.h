#pragma once

#include "protocol/wpd_records.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The eight device operations the bridge runs, each on a worker thread of its own.
// Each is self-contained: it opens what it needs, releases everything, and reports failures in its result.
namespace tarvane::wpd {

// Called with (bytes written so far, total size as the device reports it, 0 when unknown).
using WpdProgressCallback = std::function<void(std::int64_t bytesWritten, std::int64_t totalBytes)>;

std::vector<protocol::WpdDeviceEntry> WpdListDevices(std::string &error);
// Lists the devices and opens and closes each phone reached through libgphoto2, so that the session the device
// layer keeps for a moment after (and libgphoto2's driver list) is ready when the first search asks, and begins
// the scan of the first such phone when scanEarly, which the first search takes (wpd_early_scan.h), else its streamed
// listing, which the first streamed listing of it takes (wpd_early_listing.h). Failures are left to that search or
// listing to find and report. Meant for a thread of its own while the program starts.
void WpdWarmUp(bool scanEarly = true);
// The scan's walk gathers the device's listing too; a listing within seconds of a walk of the same device, in the
// same device session and with no deletion since, is that walk's (see wpd_walk_memory.h) and reads nothing.
// The first scan of the phone the warm-up began to scan is that scan's.
protocol::WpdScanReport WpdScanMedia(const std::string &deviceId);
// The scan itself, always reading the device.
protocol::WpdScanReport WpdScanMediaNow(const std::string &deviceId);
// A scan of the top of the device only (its storages and what lies directly in them): the status, the storages'
// children and whether a camera folder is there, in a few requests; no file is counted (`counted` false). Neither
// takes the early scan nor keeps a walk.
protocol::WpdScanReport WpdScanTopOfMedia(const std::string &deviceId);
protocol::WpdMediaListing WpdEnumerateMedia(const std::string &deviceId);
// Receives a streamed listing's slices, on the listing's own thread, in walk order.
using WpdSliceSink = std::function<void(protocol::WpdListingSlice slice)>;
// The same listing streamed to sink as each folder is done with (see WpdListingCollector::streamTo): the files it was
// given are left out of the listing returned, which counts them in `streamed`. A listing kept from a walk a moment
// ago (see wpd_walk_memory.h) is returned whole, and sink is not called. Once stop is set the walk ends before its
// next folder and the listing returned is only the error kListingStoppedText. The first such listing of the phone the
// warm-up began to list takes that walk over (wpd_early_listing.h).
protocol::WpdMediaListing WpdEnumerateMediaStreaming(const std::string &deviceId, const WpdSliceSink &sink,
                                                     const std::atomic_bool &stop);
inline constexpr const char *kListingStoppedText = "The listing was stopped";
// A finished copy's result carries the object's stamp (see wpd_object_stamp.h), read in the copy's session.
// deviceDone, when given, is called once the device is no longer needed (the object read to its end, the
// device done sending it while its local copy is still being read, or the copy given up), before the staging
// file is flushed: another copy may use the device from then on.
// A device that stalls (does not answer in time, or its transfer breaks) is opened anew and the object read
// again from its beginning, after each wait of kRetryWaits (wpd_copy_object.h), before the copy fails.
protocol::WpdCopyResult WpdCopyObject(const std::string &deviceId, const std::string &objectId, const std::string &tempPath,
                                      const WpdProgressCallback &progress, const std::atomic_bool &cancelFlag,
                                      const std::function<void()> &deviceDone = {});
// -1 cannot be determined, 0 not deletable, 1 deletable.
int WpdCanDelete(const std::string &deviceId, const std::string &objectId);
// With an objectStamp (a copy's, not empty), the object's stamp is read again in the deletion's own session
// right before Delete; when it differs or cannot be read, nothing is deleted and the status is kTransferChanged
// (error protocol::kChangedSinceCopyText, or kStampUnreadableText with the failed read's HRESULT).
protocol::WpdDeleteResult WpdDeleteObject(const std::string &deviceId, const std::string &objectId,
                                          const std::string &objectStamp = {});
// Asks the program that holds the device to let it go (the file manager's mount of it is unmounted), then opens
// the device again, retrying while it is still busy for about 4 s (the holder may take a moment to close it):
// kScanOk once it opens, kScanBusy with its holder while it is still held, kScanError with the reason otherwise.
protocol::WpdReleaseResult WpdReleaseDevice(const std::string &deviceId);
// The object's preview: the device's thumbnail of it (ResourceKey::Thumbnail), read whole unless it passes
// protocol::kMaxPreviewBytes and checked, once the device is closed, to be a whole JPEG or PNG picture within
// protocol::kMaxPreviewSide (kPreviewDamaged, kPreviewTooLarge otherwise). An object the device keeps no thumbnail of (ERROR_NOT_SUPPORTED), and an
// empty one, give kPreviewNone; failures to reach the device or read from it kPreviewError with the HRESULT.
protocol::WpdPreview WpdGetPreview(const std::string &deviceId, const std::string &objectId);

} // namespace tarvane::wpd
