#pragma once

// The home screen's texts about the device, in Qt Core only, so that the command line can print them too.

#include "app/models/device_holder.h"
#include "app/models/device_info.h"
#include "app/models/device_scan_result.h"
#include "app/models/device_status.h"

#include <QString>

#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvane::app {

// The device card's status line, e.g. "No iPhone/iPad found", "Unlock your iPhone and tap Trust on it." (a locked
// phone) or "Device error: unknown"; with status busy, holderText(holder).
[[nodiscard]] QString deviceText(DeviceStatus status, const std::optional<DeviceInfo> &device,
                                 const std::optional<QString> &deviceError,
                                 const std::optional<DeviceHolder> &holder = std::nullopt);

// How far the listing of the device is: "Listing Anna's iPhone: 12,400 photos and videos so far, folder 13 of 30"
// (the device's own name; items counts groups, as the grid does); "Listing Anna's iPhone..." before its first folder
// is done with.
[[nodiscard]] QString listingLine(const std::optional<DeviceInfo> &device, std::int64_t items, std::int64_t foldersListed,
                                  std::int64_t foldersFound);

// What to do about the program that holds the device: "Your file manager has the iPhone open.", "The iPhone is
// in use by gphoto2 (process 4242). Close it and try again." or, for a holder that is not known (or none),
// "Another program is using the iPhone. Close it and try again."
[[nodiscard]] QString holderText(const std::optional<DeviceHolder> &holder);

// The device chooser's names, one per device: its own name, and for names that repeat its model and the end of its
// serial or port as well, "iPhone (iPhone 14, …4F2A)", so two phones called alike can be told apart.
[[nodiscard]] QStringList deviceChoiceNames(const std::vector<DeviceInfo> &devices);

// What the home screen knows of the files new to the destination.
struct NewFiles {
    bool counting = false;
    std::optional<std::int64_t> count{};
    std::int64_t alreadyThere = 0; // with count: the files the folder holds already
};

// "6 files - 3 photos, 1 videos, 0 screenshots, 2 edit files (.AAE) - 5.2 MB": every file a transfer copies, sidecars
// included, so the count is the one the confirmation names. With a count of new files: "6 files - 2 new, 4 already
// in the folder - 3 ..." ("6 files - 6 new - ..." when none is there yet), "Nothing new - 6 already in the folder
// - 3 ..." when all are, and "6 files - counting new... - 3 ..." while it is made. Files that no transfer takes are
// said last, when there are any: "... - 5.2 MB - 2 other files stay on the phone". Live photos are said among the
// photos and their movies are no videos: "29 photos (14 live), 7 videos" for 21 movies of which 14 are live photos'.
[[nodiscard]] QString mediaLine(const MediaSummary &summary, const NewFiles &newFiles = {});

} // namespace tarvane::app
