#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_device_holder.h"
#include "host/wpd/wpd_object_stamp.h"
#include "host/wpd/wpd_operations.h"
#include "host/wpd/wpd_walk_memory.h"

#include <optional>

namespace tarvane::wpd {

using namespace devices;

namespace {

// The device's own refusals: the application then stops deleting and keeps copying.
bool isRefusal(HResult hr)
{
    return hr == hr::kAccessDenied || hr == hr::kNotImplemented || hr == hr::kNotSupported;
}

// Whether the object still looks as it did when it was copied: the deletion's own reading of its stamp
// against the copy's. A stamp that cannot be read again vouches for nothing.
std::optional<protocol::WpdDeleteResult> refuseChanged(DeviceContent &content, const std::u16string &objectId,
                                                      const std::string &objectStamp)
{
    protocol::WpdDeleteResult refused;
    refused.status = protocol::kTransferChanged;
    std::unique_ptr<PropertyValues> values;
    if (HResult hr = WpdReadStampValues(content, objectId, values); Failed(hr)) {
        refused.hresult = hr;
        refused.error = protocol::kStampUnreadableText;
        return refused;
    }
    if (WpdObjectStamp(*values) != objectStamp) {
        refused.error = protocol::kChangedSinceCopyText;
        return refused;
    }
    return std::nullopt;
}

} // namespace

int WpdCanDelete(const std::string &deviceId, const std::string &objectId)
{
    ComApartmentGuard apartment;
    if (!apartment.usable())
        return -1;
    std::unique_ptr<Device> device;
    if (Failed(WpdOpenDevice(deviceId, kReadAccess, device)))
        return -1;
    DeviceCloser closer(device.get());

    std::unique_ptr<DeviceContent> content;
    std::unique_ptr<DeviceProperties> properties;
    std::unique_ptr<PropertyValues> values;
    KeyCollection keys;
    bool canDelete = false;
    if (Failed(device->Content(content)) || Failed(content->Properties(properties)) || Failed(keys.Add(PropertyKey::CanDelete))
        || Failed(properties->GetValues(Utf8ToWide(objectId), keys, values))
        || Failed(values->GetBoolValue(PropertyKey::CanDelete, canDelete)))
        return -1;
    return canDelete ? 1 : 0;
}

protocol::WpdDeleteResult WpdDeleteObject(const std::string &deviceId, const std::string &objectId,
                                          const std::string &objectStamp)
{
    protocol::WpdDeleteResult result;
    ComApartmentGuard apartment;
    if (!apartment.usable()) {
        result.status = protocol::kTransferError;
        result.error = kApartmentFailureText;
        return result;
    }

    // No listing kept from before the deletion, or from a walk that overlaps it, is handed out after it.
    WpdWalkMemory &memory = WpdWalkMemory::instance();
    memory.forget(deviceId);
    struct ForgetAfter {
        WpdWalkMemory &memory;
        const std::string &deviceId;
        ~ForgetAfter() { memory.forget(deviceId); }
    } forgetAfter{memory, deviceId};

    const std::u16string object = Utf8ToWide(objectId);
    std::unique_ptr<Device> device;
    std::unique_ptr<DeviceContent> content;
    HResult hr = WpdOpenDevice(deviceId, kReadWriteAccess, device);
    result.holder = WpdHolderAfterOpen(deviceId, hr);
    if (Succeeded(hr))
        hr = device->Content(content);
    // Read in this session, right before the deletion: nothing of an earlier session is trusted.
    std::optional<protocol::WpdDeleteResult> refused;
    if (Succeeded(hr) && !objectStamp.empty())
        refused = refuseChanged(*content, object, objectStamp);
    if (Succeeded(hr) && !refused)
        hr = content->Delete(kDeleteNoRecursion, {object});
    // Closed whether or not the opening succeeded.
    if (device)
        device->Close();
    if (refused)
        return *refused;

    // Only S_OK says the object is gone: a device that answers another success code (S_FALSE) kept it.
    result.hresult = hr;
    if (hr != hr::kOk) {
        result.error = result.holder ? WpdHolderText(*result.holder) : WpdFailureText("Delete object", hr);
        result.status = isRefusal(hr) ? protocol::kTransferNotPermitted : protocol::kTransferError;
    }
    return result;
}

} // namespace tarvane::wpd
