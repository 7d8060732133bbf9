/*
 * Fills the operations table with the wpd functions that the channel handler's worker tasks call.
 */
#include "host/bridge/wpd_operations_table.h"

namespace tarvane::host {

WpdOperations RealWpdOperations()
{
    // Entries must keep the struct's declaration order; leaving out streaming or top scan would
    // silently select the handler's whole-listing or full-scan fallback.
    return {
        .listDevices = wpd::WpdListDevices,
        .scanMedia = wpd::WpdScanMedia,
        .enumerateMedia = wpd::WpdEnumerateMedia,
        .enumerateMediaStreaming = wpd::WpdEnumerateMediaStreaming,
        .scanTopOfMedia = wpd::WpdScanTopOfMedia,
        .copyObject = wpd::WpdCopyObject,
        .canDelete = wpd::WpdCanDelete,
        .deleteObject = wpd::WpdDeleteObject,
        .releaseDevice = wpd::WpdReleaseDevice,
        .getPreview = wpd::WpdGetPreview,
    };
}

} // namespace tarvane::host
