#pragma once

#include "engine/encodable_value.h"
#include "protocol/wpd_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The device bridge between the application module and the host: channel and method names,
// argument and reply keys, status words, error codes, and the reply maps built from device records.
namespace tarvane::protocol {

inline constexpr std::string_view kMethodChannel = "tarvane/wpd";
// Copy progress (progressEventMap) and the slices of a streamed listing (event::kListing).
inline constexpr std::string_view kEventChannel = "tarvane/wpd_events";
// Phones and cameras plugged in or out; see namespace device_event.
inline constexpr std::string_view kDeviceEventChannel = "tarvane/device_events";

namespace method {
inline constexpr std::string_view kListDevices = "listDevices";
inline constexpr std::string_view kScanMedia = "scanMedia";
inline constexpr std::string_view kEnumerateMedia = "enumerateMedia";
inline constexpr std::string_view kCopyObject = "copyObject";
inline constexpr std::string_view kCanDelete = "canDelete";
inline constexpr std::string_view kDeleteObject = "deleteObject";
// Without arguments: stops the running copy. With argument "stream": stops the streamed listing of that name
// instead (arg::kStream): its walk ends at the next folder, and its reply is an error; the application asks so when
// the listing is of no more use (another search began). Replies null either way.
inline constexpr std::string_view kCancel = "cancel";
// Argument "id". Asks the program that holds the device to let it go: the file manager's mount of it is
// unmounted (the host waits until it is), then the device is opened again, retried for a few seconds while the
// holder lets go. Replies {"status": "ok"} once the device opens, {"status": "busy"} with the holder keys below
// while another program still holds it, or {"status": "error", "error": text} (the unmount or the open failed
// otherwise). Nothing is unmounted for a holder that is not the file manager: the device is only tried again.
inline constexpr std::string_view kReleaseDevice = "releaseDevice";
// Arguments "id" and "objectId". The small picture the device keeps of the object (its thumbnail), as the device
// gives it. Replies with a map whose "status" says what became of it (previewStatusWord):
//   "ok":       "picture" (bytes: the encoded picture, at most kMaxPreviewBytes), "format" ("jpeg" or "png", from
//               the bytes themselves), "width" and "height" (int64, pixels, as the picture decodes);
//   "none":     the device keeps no preview of the object (a video on a simulated phone, a file without a thumbnail);
//   "damaged":  the device gave bytes that are no whole JPEG or PNG picture (another format, cut short, or not
//               decodable); "error" says which;
//   "tooLarge": the preview is larger than kMaxPreviewBytes, or wider or taller than kMaxPreviewSide pixels, and
//               was not sent; "error" says so;
//   "error":    the device could not be asked (not connected, no such object, a failed read): "error" the text,
//               "hresult" the device's code, and the holder keys when another program holds the device.
// Only the keys of its status are present.
inline constexpr std::string_view kGetPreview = "getPreview";
} // namespace method

// Argument keys (application to host); every argument value is a string.
namespace arg {
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kObjectId = "objectId";
inline constexpr std::string_view kTempPath = "tempPath";
// deleteObject, optional: the "objectStamp" of the object's copy. When given and not empty, the host reads
// the object's size and dates again right before deleting it, and deletes nothing when they differ or
// cannot be read (status "changed").
inline constexpr std::string_view kObjectStamp = "objectStamp";
// enumerateMedia, optional: a name the application gives the listing (any text, not empty). The host then streams
// it: as each folder of the device is done with, an event of the listing (event::kListing) under this name goes
// on kEventChannel with that folder's media files, when they are certain to be in the listing (the folder lies
// below a camera folder and was listed whole), and how far the walk is. Files that may yet not count (outside a
// camera folder, which count only when none turns up) and those of folders with a failure wait for the reply,
// which carries only what no event did, with every summary key as before and "streamed" (int64), how many files
// the events carried. The reply comes after the last event. A listing kept from a walk a moment ago is answered
// whole, without events. Events, not replies in slices: the walk runs on without waiting for the application to
// ask for more, the way copy progress does, and an application that does not ask for streaming (a run from the
// command line, an older one) gets the reply it always got. The application listens on kEventChannel before it
// asks; it holds one subscription of that channel at a time, so a listing is streamed only while no copy runs.
// An application that finds fewer files in the events than "streamed" says lost some, and lists again.
inline constexpr std::string_view kStream = "stream";
// scanMedia, optional: "top" scans only the top of the device (its storages and what lies directly in them): the
// status, "storageChildren" and "dcimFound" come in a few requests, no file is counted, and the reply says so with
// "counted" false. A home screen that streams the listing next asks for this: a whole scan walks the whole phone.
inline constexpr std::string_view kDepth = "depth";
inline constexpr std::string_view kDepthTop = "top";
} // namespace arg

// Keys of the reply and event maps.
namespace key {
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kFriendlyName = "friendlyName";
inline constexpr std::string_view kManufacturer = "manufacturer";
inline constexpr std::string_view kModel = "model";
inline constexpr std::string_view kIsApple = "isApple";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kHresult = "hresult";
inline constexpr std::string_view kDcimFound = "dcimFound";
inline constexpr std::string_view kStorageChildren = "storageChildren";
inline constexpr std::string_view kPhotos = "photos";
inline constexpr std::string_view kVideos = "videos";
inline constexpr std::string_view kScreenshots = "screenshots";
inline constexpr std::string_view kSidecars = "sidecars";
// The scan's count of files that are no photo, video or sidecar by their extension, counted where the media are
// (below the camera folder when there is one): the files the listing names in "otherFiles", which stay on the device.
inline constexpr std::string_view kOthers = "others";
inline constexpr std::string_view kTotalBytes = "totalBytes";
inline constexpr std::string_view kObjectId = "objectId";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kParentPath = "parentPath";
inline constexpr std::string_view kSize = "size";
inline constexpr std::string_view kDate = "date";
// enumerateMedia's reply is a map: "items", the media files in walk order as one list per field ("objectId",
// "name", "parentPath" and "date" texts, "size" int64; entry i of each list is file i), so a phone of 100,000
// files costs five lists rather than 100,000 maps on each side of the bridge; "unreadable", how
// many folders or objects the device could not let be read where media could be (int64; their files are
// not in "items"); "unreadablePaths", the first 20 distinct device folders where that happened
// ("/Internal Storage/DCIM/100APPLE", "/" the device root), a list of strings.
inline constexpr std::string_view kItems = "items";
inline constexpr std::string_view kUnreadable = "unreadable";
inline constexpr std::string_view kUnreadablePaths = "unreadablePaths";
// Also in enumerateMedia's reply: "incompleteItems", the indexes into "items" (int64, ascending) of every file
// whose own folder the device could not list whole (its listing broke off, or one of its children could not
// be described), counted over all such folders, not only those named; empty when every folder was listed
// whole. "unreadableListed", parallel to "unreadablePaths": how many files of "items" lie in that very
// folder (int64; 0 when it could not be listed at all). "unreadableObjects", the first 20 objects whose
// details could not be read, in walk order, as "<folder path>/<name>"
// ("/Internal Storage/DCIM/100APPLE/IMG_0774.HEIC"); the name is the one the device gives when asked for it
// alone, else the last "/"-part of the object id when the id has one, else "(object <id>)".
inline constexpr std::string_view kIncompleteItems = "incompleteItems";
// Also in enumerateMedia's reply: "escapedNames", the indexes into "items" (int64, ascending) of every file whose
// device name is not valid UTF-8. Its "name" then shows each byte that is not part of valid UTF-8 as "\xFF"
// (backslash, x, two upper-case hex digits) and each backslash of the name as "\x5C", so the escapes cannot be
// mistaken for characters a name holds; the file is still read and deleted through its "objectId". Sent only
// when some name is escaped; absent (as from an older host): every name is the device's own text.
inline constexpr std::string_view kEscapedNames = "escapedNames";
inline constexpr std::string_view kUnreadableListed = "unreadableListed";
inline constexpr std::string_view kUnreadableObjects = "unreadableObjects";
// Also in enumerateMedia's reply: "unreadableUnlisted", parallel to "unreadablePaths": true (bool) where that
// folder's own listing failed (it could not be listed at all, or its listing broke off), false where the folder
// was listed and only some of its children could not be described (they are named in "unreadableObjects").
inline constexpr std::string_view kUnreadableUnlisted = "unreadableUnlisted";
// Also in enumerateMedia's reply: "otherFiles", the first 1,000 files (kOtherFilesShown) that are no photo, video or
// sidecar by their extension, in walk order, as "<folder path>/<name>" ("/Internal Storage/DCIM/100APPLE/IMG_0001.XMP"),
// a list of strings; "otherFilesCount", how many such files there are in all (int64). Only files where the listing
// looks for media count: with a camera folder, those below it. They are not in "items": they stay on the device.
// The scan's "others" counts the same files.
inline constexpr std::string_view kOtherFiles = "otherFiles";
inline constexpr std::string_view kOtherFilesCount = "otherFilesCount";
// Of a streamed enumerateMedia's reply: how many files its events carried (absent when none).
inline constexpr std::string_view kStreamed = "streamed";
// Of a scan's reply: false when it counted no file (see arg::kDepth); absent from a whole scan's.
inline constexpr std::string_view kCounted = "counted";
// An event of the listing on kEventChannel: {"event": "listing", "stream": the listing's name (arg::kStream),
// "items" and "escapedNames" as in enumerateMedia's reply (indexes into this event's items), "foldersListed":
// folders done with so far, "foldersFound": folders the walk knows of so far, those done included (int64)}. The
// count found grows as folders turn up: "folder 13 of 30" now may be "folder 14 of 42" next. Copy progress events
// carry no "event" key.
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kStream = "stream";
inline constexpr std::string_view kFoldersListed = "foldersListed";
inline constexpr std::string_view kFoldersFound = "foldersFound";
inline constexpr std::string_view kBytesWritten = "bytesWritten";
// copyObject's "ok" reply: SHA-256 of exactly the bytes written to the staging file, 64 lower-case hex
// digits. Absent from every other reply; a copy reported without it is not verified.
inline constexpr std::string_view kSha256 = "sha256";
// copyObject's "ok" reply: the object's size, creation date and modification date as the device reported them
// during the copy, one opaque text ("size=1234;created=2024-03-09T14:05:07;modified=2024-03-09T14:05:07", a
// value the device did not give left empty). Passed back as deleteObject's "objectStamp" argument.
inline constexpr std::string_view kObjectStamp = "objectStamp";
inline constexpr std::string_view kBytes = "bytes";
inline constexpr std::string_view kTotal = "total";
// Who holds a device that another program has open: in the scan reply with status "busy", in releaseDevice's
// "busy" reply, in a copyObject or deleteObject reply that failed because of it (status "error"), and in the
// details of an enumerateMedia error that did (a map of "hresult" and these keys; other failures' details are
// the HRESULT alone). "holder" is "fileManager" (the desktop's file manager has the device mounted: its root
// is "holderMount", "gphoto2://[usb:001,005]/"; `gio mount -u` with it releases the device), "process" (the
// program "holderProgram", as the system names it, with process id "holderPid", int64, has the device's USB
// node open) or "unknown". Keys that do not apply are absent.
inline constexpr std::string_view kHolder = "holder";
inline constexpr std::string_view kHolderProgram = "holderProgram";
inline constexpr std::string_view kHolderPid = "holderPid";
inline constexpr std::string_view kHolderMount = "holderMount";
// On every scan reply and every listing (enumerateMedia's reply): the device's libgphoto2 port ("usb:001,005") and the library that reaches it
// ("libgphoto2 2.5.30"); both "" for a device not reached through libgphoto2, such as a simulated phone.
inline constexpr std::string_view kPort = "port";
inline constexpr std::string_view kLibrary = "library";
// getPreview's "ok" reply: the picture's bytes, their format and its size in pixels.
inline constexpr std::string_view kPicture = "picture";
inline constexpr std::string_view kFormat = "format";
inline constexpr std::string_view kWidth = "width";
inline constexpr std::string_view kHeight = "height";
} // namespace key

// The largest preview getPreview sends: a thumbnail is tens of kilobytes and a few hundred pixels across;
// anything near these is no thumbnail, and would take the host's memory to check and the application's to show.
inline constexpr std::size_t kMaxPreviewBytes = 2 * 1024 * 1024;
inline constexpr int kMaxPreviewSide = 4096;

// A preview's "format" by the signature its bytes start with: "jpeg", "png", or "" for anything else.
std::string_view previewFormatOf(std::string_view bytes);

namespace event {
inline constexpr std::string_view kListing = "listing";
} // namespace event

namespace error_code {
inline constexpr std::string_view kBadArgs = "bad_args";
inline constexpr std::string_view kWpdError = "wpd_error";
// A worker thread for a device request could not be started.
inline constexpr std::string_view kThreadError = "thread_error";
} // namespace error_code

namespace bad_args {
inline constexpr std::string_view kScanMedia = "scanMedia requires a device id";
inline constexpr std::string_view kEnumerateMedia = "enumerateMedia requires a device id";
inline constexpr std::string_view kCopyObject = "copyObject requires id, objectId and tempPath";
inline constexpr std::string_view kReleaseDevice = "releaseDevice requires a device id";
inline constexpr std::string_view kGetPreview = "getPreview requires id and objectId";
} // namespace bad_args

// Scan status words: 0 ok, 1 accessDenied, 2 noStorage, 3 emptyStorage, 4 error, 5 busy (another program holds
// the device: the holder keys say who); any other code reads "ok". releaseDevice answers with ok, busy and error.
std::string_view scanStatusWord(std::int32_t status);

// Transfer status words: 0 ok, 1 cancelled, 2 notPermitted, 4 changed (a deletion refused because the object's
// size or dates differ from its copy's "objectStamp", or could not be read again); any other code reads "error".
std::string_view transferStatusWord(std::int32_t status);

// Preview status words: 0 ok, 1 none, 2 damaged, 3 tooLarge; any other code reads "error".
std::string_view previewStatusWord(std::int32_t status);

// An HRESULT widened by sign extension: 0x80070005 becomes -2147024891.
constexpr std::int64_t signExtendHresult(std::int32_t hresult)
{
    return static_cast<std::int64_t>(hresult);
}

// A string stored under key in an argument map; anything else (no map, missing key, another type) reads "".
std::string GetStringArgument(const engine::EncodableValue &arguments, std::string_view key);

engine::EncodableValue deviceMap(const WpdDeviceEntry &entry);
engine::EncodableValue scanSummaryMap(const WpdScanReport &report);
engine::EncodableValue transferOutcomeMap(const WpdCopyResult &result);
engine::EncodableValue releaseOutcomeMap(const WpdReleaseResult &result);
// The "getPreview" reply; the picture is moved into it.
engine::EncodableValue previewMap(WpdPreview preview);
// The details of an enumerateMedia error: the HRESULT, or with a holder a map of it and the holder keys.
engine::EncodableValue listingErrorDetails(const WpdMediaListing &listing);
engine::EncodableValue progressEventMap(const std::string &objectId, std::int64_t bytes, std::int64_t total);

engine::EncodableValue deviceList(const std::vector<WpdDeviceEntry> &entries);
// The "items" of a listing: one list per field, as the enumerateMedia reply describes.
engine::EncodableValue mediaItemColumns(std::vector<WpdMediaObject> objects);
// The "enumerateMedia" reply of a listing that ran.
engine::EncodableValue mediaListingMap(WpdMediaListing listing);
// One event of a streamed listing named `stream`; the slice's items are moved into it.
engine::EncodableValue listingSliceEventMap(const std::string &stream, WpdListingSlice slice);

// The argument map of a request: every value a string.
engine::EncodableValue argumentMap(std::initializer_list<std::pair<std::string_view, std::string>> entries);

// The events of kDeviceEventChannel, each a map of strings under "event" and the keys below:
//   {"event": "monitor", "source": "udev" | "none"}: the first event of every listen. "udev" when the host follows
//     the system's hot-plug events; "none" when it cannot (no udev daemon, no netlink socket), and then sends no
//     "added" or "removed" of USB devices: the application has to look for itself now and then.
//   {"event": "added" | "removed", "vendor": "05ac", "product": "12a8", "port": "usb:001,005"}: a USB device that
//     may be a phone (an Apple device, or one with a still-image interface) was plugged in or out. "vendor" and
//     "product" are its USB ids as 4 lower-case hex digits ("" when unknown), "port" the libgphoto2 port built
//     from its bus and device numbers ("" when unknown). A fixture folder of the simulated backend that appears
//     or goes away is announced too, with empty ids and "port" "simulated:<its absolute folder>".
// Several events may stand for one plug-in; each says only "look again", never what the device list now is.
namespace device_event {
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kSource = "source";
inline constexpr std::string_view kVendor = "vendor";
inline constexpr std::string_view kProduct = "product";
inline constexpr std::string_view kPort = "port";

inline constexpr std::string_view kMonitor = "monitor";
inline constexpr std::string_view kAdded = "added";
inline constexpr std::string_view kRemoved = "removed";
inline constexpr std::string_view kSourceUdev = "udev";
inline constexpr std::string_view kSourceNone = "none";
} // namespace device_event

engine::EncodableValue hotplugEventMap(const HotplugEvent &event);
engine::EncodableValue monitorEventMap(std::string_view source);

} // namespace tarvane::protocol
