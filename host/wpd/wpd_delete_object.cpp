#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_operations.h"

namespace tarvane::wpd {

using namespace devices;

namespace {

// The device's own refusals: the application then stops deleting and keeps copying.
bool isRefusal(HResult hr)
{
    return hr == hr::kAccessDenied || hr == hr::kNotImplemented || hr == hr::kNotSupported;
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

protocol::WpdDeleteResult WpdDeleteObject(const std::string &deviceId, const std::string &objectId)
{
    protocol::WpdDeleteResult result;
    ComApartmentGuard apartment;
    if (!apartment.usable()) {
        result.status = protocol::kTransferError;
        result.error = kApartmentFailureText;
        return result;
    }

    std::unique_ptr<Device> device;
    std::unique_ptr<DeviceContent> content;
    HResult hr = WpdOpenDevice(deviceId, kReadWriteAccess, device);
    if (Succeeded(hr))
        hr = device->Content(content);
    if (Succeeded(hr))
        hr = content->Delete(kDeleteNoRecursion, {Utf8ToWide(objectId)});
    // Closed whether or not the opening succeeded.
    if (device)
        device->Close();

    // Only S_OK says the object is gone: a device that answers another success code (S_FALSE) kept it.
    result.hresult = hr;
    if (hr != hr::kOk) {
        result.error = WpdFailureText("Delete object", hr);
        result.status = isRefusal(hr) ? protocol::kTransferNotPermitted : protocol::kTransferError;
    }
    return result;
}

} // namespace tarvane::wpd
