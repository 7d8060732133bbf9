#pragma once

#include "app/controllers/device_findings.h"
#include "app/models/device_event.h"

#include <QString>

// The debug lines of device searches and events: one line each, so that what the system told of a phone, and what a
// search made of it, can be read (and timed) from outside.
namespace tarvane::app {

// "Device refresh: DeviceStatus.ready device=Anna's iPhone items=3 photos=2 ... holder=null"
[[nodiscard]] QString deviceRefreshLine(const DeviceFindings &found);
// When a streamed listing's first files are in the grid: "Device first files: device=Anna's iPhone items=120
// folders=1/30" (groups so far, folders listed of those found).
[[nodiscard]] QString deviceFirstFilesLine(const std::optional<DeviceInfo> &device, std::int64_t items, std::int64_t foldersListed,
                                           std::int64_t foldersFound);
// "Device listed: device=Anna's iPhone items=3 photos=2 ... folders=4": the counts of a streamed listing once it
// ended, for a search that left them to it ("Device refresh" then gives them as null).
[[nodiscard]] QString deviceListedLine(const std::optional<DeviceInfo> &device, const MediaSummary &summary,
                                       std::int64_t folders);
// "Device event: monitor source=udev", "Device event: added port=usb:001,007"
[[nodiscard]] QString deviceEventLine(const DeviceEvent &event);
// Writes the line and a newline to standard output at once.
void writeLineToStandardOutput(const QString &line);

} // namespace tarvane::app
