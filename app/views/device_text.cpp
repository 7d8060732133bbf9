#include "app/views/device_text.h"

#include <cmath>

namespace tarvane::app {

using namespace Qt::StringLiterals;

QString deviceText(DeviceStatus status, const std::optional<DeviceInfo> &device,
                   const std::optional<QString> &deviceError)
{
    const QString name = device ? device->friendlyName() : u"Device"_s;
    switch (status) {
    case DeviceStatus::unknown:
    case DeviceStatus::searching:
        return u"Searching for iPhone/iPad..."_s;
    case DeviceStatus::noDevice:
        return u"No iPhone/iPad found"_s;
    case DeviceStatus::accessDenied:
        return name + u": access denied - unlock it and tap \"Trust this computer\", then Refresh"_s;
    case DeviceStatus::noStorage:
        return name + u": no storage visible - unlock it (and accept \"Trust this computer\"), then Refresh"_s;
    case DeviceStatus::emptyStorage:
        return name + u": storage is empty - unlock it, or it has no photos; then Refresh"_s;
    case DeviceStatus::ready:
        return name;
    case DeviceStatus::error:
        return u"Device error: "_s + deviceError.value_or(u"unknown"_s);
    }
    return {};
}

QString mediaLine(const MediaSummary &summary)
{
    return QString::number(summary.items()) + u" items - "_s + QString::number(summary.photos) + u" photos, "_s
        + QString::number(summary.videos) + u" videos, "_s + QString::number(summary.screenshots)
        + u" screenshots, "_s + QString::number(summary.sidecars) + u" .AAE ("_s + formatBytes(summary.totalBytes)
        + u")"_s;
}

QString formatBytes(std::int64_t bytes)
{
    constexpr std::int64_t kGiB = 1073741824;
    const bool gigabytes = bytes >= kGiB;
    const double quotient = static_cast<double>(bytes) / (gigabytes ? 1073741824.0 : 1048576.0);
    // Round to tenths with halves going up; printf alone would send 1.25 to 1.2.
    const double tenths = std::floor(quotient * 10.0 + 0.5);
    return QString::number(tenths / 10.0, 'f', 1) + (gigabytes ? u" GB"_s : u" MB"_s);
}

} // namespace tarvane::app
