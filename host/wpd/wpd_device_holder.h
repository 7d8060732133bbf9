#pragma once

#include "host/wpd/wpd_support.h"
#include "protocol/wpd_records.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>

// A device that cannot be opened because another program holds it: who that is, in the bridge's terms,
// and asking it to let go.
namespace tarvane::wpd {

// Who holds the device, when opening it failed with ERROR_BUSY; none after any other status.
[[nodiscard]] std::optional<protocol::WpdHolder> WpdHolderAfterOpen(const std::string &deviceId, HResult openStatus);

// Such a failure in words rather than a code, for the listing's error and a copy's or deletion's:
// "the device is in use by your file manager (gphoto2://[usb:001,005]/)", "the device is in use by gphoto2
// (process 4242)", "the device is in use by another program".
[[nodiscard]] std::string WpdHolderText(const protocol::WpdHolder &holder);

// The port and library that reach the device (a scan's or a listing's), "" for each when not through libgphoto2.
void WpdAddRoute(const std::string &deviceId, std::string &port, std::string &library);

// The waits between the attempts to open a device that its holder was asked to let go of: it may take a
// moment to close it.
inline constexpr std::chrono::milliseconds kReleaseRetryDelays[] = {std::chrono::milliseconds(250),
                                                                    std::chrono::milliseconds(500),
                                                                    std::chrono::milliseconds(1000),
                                                                    std::chrono::milliseconds(2000)};

// WpdReleaseDevice with chosen waits between its attempts.
[[nodiscard]] protocol::WpdReleaseResult WpdReleaseDeviceWith(const std::string &deviceId,
                                                              std::span<const std::chrono::milliseconds> retryDelays);

} // namespace tarvane::wpd
