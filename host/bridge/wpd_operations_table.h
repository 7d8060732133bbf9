#pragma once

#include "host/wpd/wpd_operations.h"

#include <functional>

namespace tarvane::host {

// The device operations the bridge calls, as a table so that a test can put controllable fakes in.
// Every entry is called on a worker thread.
struct WpdOperations {
    std::function<std::vector<protocol::WpdDeviceEntry>(std::string &error)> listDevices;
    std::function<protocol::WpdScanReport(const std::string &deviceId)> scanMedia;
    std::function<protocol::WpdMediaListing(const std::string &deviceId)> enumerateMedia;
    // A streamed listing (wpd::WpdEnumerateMediaStreaming); unset, a request for streaming is answered by
    // enumerateMedia, whole.
    std::function<protocol::WpdMediaListing(const std::string &deviceId, const wpd::WpdSliceSink &sink,
                                            const std::atomic_bool &stop)>
        enumerateMediaStreaming;
    // A scan of the top of the device only (wpd::WpdScanTopOfMedia); unset, scanMedia answers for it.
    std::function<protocol::WpdScanReport(const std::string &deviceId)> scanTopOfMedia;
    std::function<protocol::WpdCopyResult(const std::string &deviceId, const std::string &objectId,
                                          const std::string &tempPath, const wpd::WpdProgressCallback &progress,
                                          const std::atomic_bool &cancelFlag, const std::function<void()> &deviceDone)>
        copyObject;
    std::function<int(const std::string &deviceId, const std::string &objectId)> canDelete;
    std::function<protocol::WpdDeleteResult(const std::string &deviceId, const std::string &objectId,
                                            const std::string &objectStamp)>
        deleteObject;
    std::function<protocol::WpdReleaseResult(const std::string &deviceId)> releaseDevice;
    std::function<protocol::WpdPreview(const std::string &deviceId, const std::string &objectId)> getPreview;
};

// The real device layer (defined in its own library, so tests that bring fakes do not link the devices).
WpdOperations RealWpdOperations();

// Starts body on a new thread that nobody joins; throws std::system_error when no thread can be started.
using WorkerLauncher = std::function<void(std::function<void()> body)>;
void LaunchDetachedThread(std::function<void()> body);

} // namespace tarvane::host
