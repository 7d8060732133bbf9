#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The device layer's results, which the bridge turns into reply maps. Texts are UTF-8.
namespace tarvane::protocol {

// One connected portable device.
struct WpdDeviceEntry {
    std::string id{};
    std::string friendlyName{};
    std::string manufacturer{};
    std::string model{};
    bool isApple = false;
};

enum WpdScanStatus : std::int32_t {
    kScanOk = 0,
    kScanAccessDenied = 1,
    kScanNoStorage = 2,
    kScanEmptyStorage = 3,
    kScanError = 4,
    // The device could not be opened because another program holds it.
    kScanBusy = 5,
};

// Who holds a device that another program has open.
struct WpdHolder {
    std::string kind{};     // "fileManager", "process" or "unknown"
    std::string program{};  // process: its program name
    std::int64_t pid = 0;   // process: its id
    std::string mount{};    // fileManager: the root of its mount, "gphoto2://[usb:001,005]/"

    friend bool operator==(const WpdHolder &, const WpdHolder &) = default;
};

// The media summary of a device.
struct WpdScanReport {
    std::int32_t status = kScanOk;
    bool dcimFound = false;
    std::int32_t hresult = 0;
    std::vector<std::string> storageChildren{};
    std::int64_t photos = 0;
    std::int64_t videos = 0;
    std::int64_t screenshots = 0;
    std::int64_t sidecars = 0;
    std::int64_t others = 0;
    std::int64_t totalBytes = 0;
    std::string error{};
    std::optional<WpdHolder> holder{}; // with status kScanBusy
    std::string port{};     // libgphoto2's port of the device, "usb:001,005"; empty when not reached through it
    std::string library{};  // "libgphoto2 2.5.30"; empty likewise
    // Whether the files were counted: false for a scan of the top of the device only (the counts are then 0).
    bool counted = true;
};

// The outcome of asking the program that holds a device to let it go: kScanOk (the device opens now),
// kScanBusy (it is still held, by `holder`) or kScanError (`error` says why).
struct WpdReleaseResult {
    std::int32_t status = kScanOk;
    std::optional<WpdHolder> holder{};
    std::string error{};
};

// One media file on the device.
struct WpdMediaObject {
    std::string objectId{};
    std::string name{};
    std::string parentPath{};
    std::int64_t size = 0;
    std::string date{};
    // The device's name is not valid text: `name` shows its other bytes escaped (see key::kEscapedNames).
    bool nameEscaped = false;
};

// How many distinct folder paths a listing names where reading failed.
inline constexpr std::size_t kUnreadablePathsShown = 20;
// How many objects whose values could not be read a listing names.
inline constexpr std::size_t kUnreadableObjectsShown = 20;
// How many files that are no media a listing names: a phone full of them must not swell the reply.
inline constexpr std::size_t kOtherFilesShown = 1000;

struct WpdMediaListing {
    std::vector<WpdMediaObject> items{};
    std::string error{};
    std::int32_t hresult = 0;
    // Folders that could not be listed or whose listing broke off, and objects whose values could not be
    // read, where media could be: what they hold is missing from `items`.
    std::int64_t unreadable = 0;
    // The first kUnreadablePathsShown distinct folders where that happened, in walk order:
    // "/Internal Storage/DCIM/100APPLE"; "/" is the device root.
    std::vector<std::string> unreadablePaths{};
    // Indexes into `items` of every file whose own folder was not listed whole (its listing broke off, or
    // one of its children could not be read): the rest of that folder, such as a group's other half, is
    // missing. Ascending; empty when every folder was listed whole.
    std::vector<std::int64_t> incompleteItems{};
    // Parallel to `unreadablePaths`: how many of `items` lie in that very folder (0 when it could not be
    // listed at all).
    std::vector<std::int64_t> unreadableListed{};
    // The first kUnreadableObjectsShown objects whose values could not be read, in walk order, each as its
    // folder's path and its name: "/Internal Storage/DCIM/100APPLE/IMG_0774.HEIC".
    std::vector<std::string> unreadableObjects{};
    // Parallel to `unreadablePaths`: true where that folder's own listing failed (it could not be listed, or
    // its listing broke off), false where it was listed but some child of it could not be described.
    std::vector<bool> unreadableUnlisted{};
    // With `error`: who holds the device, when it could not be opened because another program does.
    std::optional<WpdHolder> holder{};
    // How the device was reached, as on a scan reply: libgphoto2's port and the library; "" when not through it.
    std::string port{};
    std::string library{};
    // Files where media were looked for that are no photo, video or sidecar (WpdMediaClass::Other): the first
    // kOtherFilesShown in walk order, each as its folder's path and its name
    // ("/Internal Storage/DCIM/100APPLE/IMG_0001.XMP"), and how many there are in all.
    std::vector<std::string> otherFiles{};
    std::int64_t otherFilesCount = 0;
    // Of a streamed listing: how many files were sent in slices as their folders were listed; they are not in
    // `items`.
    std::int64_t streamed = 0;
};

// Part of a streamed listing: the files of folders listed whole whose files count whatever the rest of the walk
// finds, and how far the walk is.
struct WpdListingSlice {
    std::vector<WpdMediaObject> items{};
    std::int64_t foldersListed = 0; // folders whose children have all been described (or could not be)
    std::int64_t foldersFound = 0;  // folders the walk knows of so far, those listed included
};

enum WpdTransferStatus : std::int32_t {
    kTransferOk = 0,
    kTransferCancelled = 1,
    kTransferNotPermitted = 2,
    kTransferError = 3,
    // A deletion refused because the object no longer looks as it did when it was copied.
    kTransferChanged = 4,
};

// The error texts of a deletion refused with kTransferChanged.
inline constexpr std::string_view kChangedSinceCopyText = "the file changed on the device since it was copied";
inline constexpr std::string_view kStampUnreadableText = "the file's details could not be read again";

// The outcome of a copy to a staging file, and of a deletion.
struct WpdCopyResult {
    std::int32_t status = kTransferOk;
    std::int64_t bytesWritten = 0;
    std::int32_t hresult = 0;
    std::string error{};
    std::string sha256{}; // a finished copy's digest of the bytes written; empty otherwise
    // A finished copy's record of the object's size and dates as the device reported them in the copy's
    // own session, one opaque text; empty otherwise.
    std::string objectStamp{};
    // A copy or deletion that failed because another program holds the device: who that is.
    std::optional<WpdHolder> holder{};
};

using WpdDeleteResult = WpdCopyResult;

enum WpdPreviewStatus : std::int32_t {
    kPreviewOk = 0,
    kPreviewNone = 1,     // the device keeps no preview of the object
    kPreviewDamaged = 2,  // what the device gave is no readable JPEG or PNG picture
    kPreviewTooLarge = 3, // larger than the bridge carries (kMaxPreviewBytes)
    kPreviewError = 4,    // the device could not be asked
};

// An object's preview picture (the device's thumbnail of it), or why there is none.
struct WpdPreview {
    std::int32_t status = kPreviewOk;
    std::vector<std::uint8_t> picture{}; // with kPreviewOk: the encoded picture as the device gave it
    std::string format{};                // with kPreviewOk: "jpeg" or "png"
    std::int64_t width = 0;              // with kPreviewOk: pixels
    std::int64_t height = 0;
    std::int32_t hresult = 0;            // with kPreviewError
    std::string error{};                 // with kPreviewDamaged, kPreviewTooLarge and kPreviewError
    std::optional<WpdHolder> holder{};   // with kPreviewError: who holds the device, when another program does
};

// A device that may be a phone was plugged in ("added") or out.
struct HotplugEvent {
    enum class Kind { added, removed };
    Kind kind = Kind::added;
    std::string vendor{};  // USB ids, 4 lower-case hex digits; empty when unknown
    std::string product{};
    std::string port{};    // "usb:001,005", "simulated:/folder"; empty when unknown
    friend bool operator==(const HotplugEvent &, const HotplugEvent &) = default;
};

} // namespace tarvane::protocol
