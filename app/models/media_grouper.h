#pragma once

#include "app/models/media_unit.h"

#include <QString>

#include <vector>

namespace tarvane::app {

// Collects the files of one device listing into the units that are transferred and deleted together:
// a picture, its live-photo movie, its edited twin and its edit file. Stateless.
class MediaGrouper
{
public:
    MediaGrouper() = delete;

    // parentPath + "/" + the upper-cased name without its last extension, with IMG_E/IMG_O + digits
    // folded to IMG_ + digits: "F" + IMG_E0001.JPG → "F/IMG_0001".
    [[nodiscard]] static QString groupKeyFor(const MediaItem &item);

    // Units in the order each key first appears; within a key, stills lead (first still primary,
    // first video paired, other stills then sidecars as extras, each further video a unit of its own);
    // without stills the videos form one unit; lone sidecars one unit each; kind other never.
    [[nodiscard]] static std::vector<MediaUnit> group(const std::vector<MediaItem> &items);
};

} // namespace tarvane::app
