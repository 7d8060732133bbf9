#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
};

enum WpdTransferStatus : std::int32_t {
    kTransferOk = 0,
    kTransferCancelled = 1,
    kTransferNotPermitted = 2,
    kTransferError = 3,
};

// The outcome of a copy to a staging file, and of a deletion.
struct WpdCopyResult {
    std::int32_t status = kTransferOk;
    std::int64_t bytesWritten = 0;
    std::int32_t hresult = 0;
    std::string error{};
    std::string sha256{}; // a finished copy's digest of the bytes written; empty otherwise
};

using WpdDeleteResult = WpdCopyResult;

} // namespace tarvane::protocol
