/*
 * Fills the bridge's operation table with the device layer's own functions, so a call through an
 * entry goes straight to the matching one there.
 */
#include "host/bridge/wpd_operations_table.h"

namespace tarvane::host {

WpdOperations RealWpdOperations()
{
    return {
        .listDevices = wpd::WpdListDevices,
        .scanMedia = wpd::WpdScanMedia,
        .enumerateMedia = wpd::WpdEnumerateMedia,
        .copyObject = wpd::WpdCopyObject,
        .canDelete = wpd::WpdCanDelete,
        .deleteObject = wpd::WpdDeleteObject,
        .releaseDevice = wpd::WpdReleaseDevice,
        .getPreview = wpd::WpdGetPreview,
    };
}

} // namespace tarvane::host
