#pragma once

#include "devices/portable_device.h"
#include "host/wpd/wpd_support.h"

#include <memory>
#include <string>

// An object's stamp: its size and dates as the device reports them, read when it is copied and again right
// before it is deleted, so that a file the phone rewrote in between is not deleted on the strength of the
// old copy.
namespace tarvane::wpd {

// Reads the object's size, creation date and modification date in one request; fails as that request does.
[[nodiscard]] HResult WpdReadStampValues(devices::DeviceContent &content, const std::u16string &objectId,
                                         std::unique_ptr<devices::PropertyValues> &values);

// "size=1234;created=2024-03-09T14:05:07;modified=2024-03-09T14:05:07" from values WpdReadStampValues read; a
// value that is missing or of another type leaves its part empty ("size=;created=;modified=" for none).
[[nodiscard]] std::string WpdObjectStamp(const devices::PropertyValues &values);

} // namespace tarvane::wpd
