#pragma once

#include "devices/property_values.h"

#include <cstdint>
#include <string>
#include <string_view>

// Classes of device files by extension, and the date text of a device object.
namespace tarvane::wpd {

// The value is the index of the file's counter in a scan.
enum class WpdMediaClass : std::int32_t { Photo = 0, Video = 1, Screenshot = 2, Sidecar = 3, Other = 4 };

// By the extension after the last ".", compared lower-cased: IMG_0001.HEIC is a photo, archive.tar.gz other.
[[nodiscard]] WpdMediaClass WpdClassifyName(std::u16string_view name);

// "2024-03-09T14:05:07" from a date property; empty when the value is missing, not a date, or out of range.
[[nodiscard]] std::string WpdFormatDate(const devices::PropertyValues &values, devices::PropertyKey key);

} // namespace tarvane::wpd
