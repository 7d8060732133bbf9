#pragma once

#include "app/models/device_event.h"
#include "app/models/device_holder.h"
#include "app/models/device_info.h"
#include "app/models/device_listing.h"
#include "app/models/device_preview.h"
#include "app/models/device_scan_result.h"
#include "app/models/device_transfer_result.h"
#include "engine/encodable_value.h"

#include <QString>

#include <optional>
#include <string>

// The host's reply maps read into the application's records: the one place that knows the bridge's keys for them.
// Each reader is lenient (see reply_reading.h) unless it says it throws reply::MalformedReplyError.
namespace tarvane::app::reply {

// "id" must be a text; "friendlyName" a text and "isApple" a bool, missing or null giving "" and false.
// Anything else throws reply::MalformedReplyError naming the key.
[[nodiscard]] DeviceInfo deviceInfoOf(const engine::EncodableMap &map);

// One entry of the host's device list, read without judging it: what a malformed entry means is the reader's
// business (the device list fails; a check for one device passes over it).
struct DeviceListEntry {
    std::optional<QString> id{};       // the entry's "id" whenever it is a text
    std::optional<DeviceInfo> device{}; // the whole entry, when deviceInfoOf reads it
    std::string malformed{};           // else why not: "Malformed device list: an entry is not a map"
};
[[nodiscard]] DeviceListEntry deviceListEntryOf(const engine::EncodableValue &entry);

// Each count when it is an integer, else 0.
[[nodiscard]] MediaSummary mediaSummaryOf(const engine::EncodableMap &map);

// Lenient except for a "storageChildren" that is present and not a list (MalformedReplyError).
[[nodiscard]] DeviceScanResult scanResultOf(const engine::EncodableMap &map);

// The holder a reply names ("holder", "holderProgram", "holderPid", "holderMount"), or none when it names
// none. A kind it does not know reads as unknown; a missing or mistyped key as empty or 0.
[[nodiscard]] std::optional<DeviceHolder> holderOf(const engine::EncodableMap &map);

// The reply of releaseDevice; a status it does not know reads as error.
[[nodiscard]] DeviceRelease releaseOf(const engine::EncodableMap &map);

// None for a map that is no event this version knows (another "event" word, or a monitor source it does
// not know, which it then treats as none at all).
[[nodiscard]] std::optional<DeviceEvent> deviceEventOf(const engine::EncodableMap &map);

// Reads the listing reply leniently: there are as many items as the longest field list; a field that
// is missing, not a list or too short reads as absent; texts take any value's text form (a numeric
// id 17 becomes "17"), a size only an integer, a date only a non-empty ISO 8601 text. A missing or
// mistyped count reads 0 and a path or object that is not a text is skipped. An item whose index is in
// "incompleteItems" has folderListedWhole false; indexes that are out of range or not integers are passed
// over. Each path's listed count is the integer at its place in "unreadableListed"; one that is missing,
// mistyped or negative reads 0. "unreadableUnlisted" is read only when it is a list, a flag that is missing or
// not a bool read as isUnlisted() would tell without it. "otherFiles" entries that are not texts are passed
// over; an "otherFilesCount" that is missing, mistyped or below the number of paths named reads as that number.
// Each value is released as soon as it is read: a large phone's listing is not held twice.
// "streamed" reads as listingOf's counts do.
[[nodiscard]] DeviceListing listingOf(engine::EncodableMap map);
// An event of a streamed listing, read as listingOf reads its items (a slice names no incomplete folder); none
// when it is no listing event (copy progress, say).
[[nodiscard]] std::optional<ListingSlice> listingSliceOf(engine::EncodableMap map);

// Reads the reply of getPreview: the preview for status "ok"; none for "none", "damaged" and "tooLarge" (the
// device has no preview that can be shown). Throws DeviceAccessException with the host's text for "error", and
// MalformedReplyError for any reply that breaks the protocol: not a map, another status, or an "ok" without its
// picture (bytes, not empty, at most protocol::kMaxPreviewBytes), a "format" that is not the one its bytes
// start with, or a "width" or "height" that is not a positive integer up to protocol::kMaxPreviewSide.
[[nodiscard]] std::optional<DevicePreview> previewOf(const engine::EncodableValue &reply);

// The outcome of a copy (see CopyResult); none, or a status word it does not know, reads as error.
[[nodiscard]] CopyResult copyResultOf(const std::optional<engine::EncodableMap> &reply);

// The outcome of a deletion, read as copyResultOf reads a copy's.
[[nodiscard]] DeleteResult deleteResultOf(const std::optional<engine::EncodableMap> &reply);

} // namespace tarvane::app::reply
