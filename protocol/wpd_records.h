#pragma once

#include <cstddef>
#include <cstdint>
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
};

// One media file on the device.
struct WpdMediaObject {
    std::string objectId{};
    std::string name{};
    std::string parentPath{};
    std::int64_t size = 0;
    std::string date{};
};

// How many distinct folder paths a listing names where reading failed.
inline constexpr std::size_t kUnreadablePathsShown = 20;
// How many objects whose values could not be read a listing names.
inline constexpr std::size_t kUnreadableObjectsShown = 20;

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
};

using WpdDeleteResult = WpdCopyResult;

} // namespace tarvane::protocol
