#pragma once

#include "app/models/media_item.h"

#include <QStringList>

#include <cstdint>
#include <vector>

namespace tarvane::app {

// What of a device could not be read while its media were listed: the files in there were never seen.
struct UnreadableParts {
    std::int64_t count = 0; // folders and objects
    QStringList paths{};    // the first few device folders where it happened: "/Internal Storage/DCIM/100APPLE"
    // Parallel to paths: how many listed items lie in that very folder (0 when it could not be listed at all).
    std::vector<std::int64_t> listedInPath{};
    // The first few objects whose details could not be read: "/Internal Storage/DCIM/100APPLE/IMG_0774.HEIC".
    QStringList objects{};
    // Parallel to paths, when the host said: whether that folder's own listing failed (not listed at all, or broken
    // off), rather than only some of its files could not be described (those are in objects).
    std::vector<bool> unlisted{};

    // Whether the folder at paths[i] could not be listed. Where the host did not say, a folder named beside none of
    // the objects was named for its own listing.
    [[nodiscard]] bool isUnlisted(std::size_t i) const;
    // The folders named in paths that could not be listed.
    [[nodiscard]] std::int64_t unlistedCount() const;

    friend bool operator==(const UnreadableParts &, const UnreadableParts &) = default;
};

// How the host reached the device: libgphoto2's port ("usb:001,005") and the library ("libgphoto2 2.5.30");
// both "" for a device not reached through libgphoto2.
struct DeviceRoute {
    QString port{};
    QString library{};

    friend bool operator==(const DeviceRoute &, const DeviceRoute &) = default;
};

// Files where the listing looked for media that are no photo, video or edit file: a transfer leaves them on the
// device.
struct OtherFiles {
    std::int64_t count = 0; // all of them, at least as many as are named
    QStringList paths{};    // the first ones the host names: "/Internal Storage/DCIM/100APPLE/IMG_0001.XMP"

    friend bool operator==(const OtherFiles &, const OtherFiles &) = default;
};

// A device's media listing.
struct DeviceListing {
    std::vector<MediaItem> items{};
    UnreadableParts unreadable{};
    DeviceRoute route{};
    OtherFiles otherFiles{};
    // Of a streamed listing's reply: how many files the host sent in slices before it (they are not in items).
    std::int64_t streamed = 0;
};

// One slice of a streamed listing: the files of folders the host has listed whole, and how far it is.
struct ListingSlice {
    QString stream{}; // the name the listing was asked under
    std::vector<MediaItem> items{};
    std::int64_t foldersListed = 0;
    std::int64_t foldersFound = 0;
};

} // namespace tarvane::app
