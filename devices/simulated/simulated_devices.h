#pragma once

#include "devices/hresult.h"
#include "devices/property_values.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Simulated portable devices: built in code by tests, or read from fixture folders
// (<folder>/device.json and <folder>/storage/...). The fixture folders named in the environment
// variable TARVANE_SIMULATED_DEVICES (paths separated by ':') are listed too, read on each listing.
namespace tarvane::devices::simulated {

// One file of a simulated device.
struct SimulatedFile {
    std::string path;                            // below the storage: "DCIM/100APPLE/IMG_0001.HEIC"
    std::optional<std::string> bytes;            // the content; without it, `size` bytes of GeneratedContent
    std::uint64_t size = 0;                      // used only when `bytes` is empty
    std::optional<PropertyValue> created;        // nullopt: the device gives no such date
    std::optional<PropertyValue> modified;       // an OleDate normally; another type simulates a bad device
    std::optional<std::string> originalFileName; // nullopt: the file's own name; "" an empty original name
    bool reportsSize = true;

    [[nodiscard]] std::uint64_t contentSize() const { return bytes ? bytes->size() : size; }

    [[nodiscard]] static SimulatedFile withBytes(std::string path, std::string bytes)
    {
        SimulatedFile file;
        file.path = std::move(path);
        file.bytes = std::move(bytes);
        return file;
    }
    [[nodiscard]] static SimulatedFile withSize(std::string path, std::uint64_t size)
    {
        SimulatedFile file;
        file.path = std::move(path);
        file.size = size;
        return file;
    }
};

// Ways a simulated device misbehaves. Every field has the same name as its device.json key.
struct SimulatedFaults {
    // Platform steps taken before a device is named. While a device carrying one is present, the
    // whole process sees it, as a broken system service would show it to every caller.
    std::optional<HResult> apartmentHresult;     // entering an apartment returns this (kChangedMode, or a failure)
    std::optional<HResult> createManagerHresult;
    std::optional<HResult> createValuesHresult;
    std::optional<HResult> createDeviceHresult;

    bool textsUnreadable = false;                // friendly name, manufacturer, description cannot be read
    std::optional<HResult> openHresult;          // Open fails (kAccessDenied for a locked phone)
    std::optional<HResult> contentHresult;       // the content interface cannot be had
    std::optional<HResult> propertiesHresult;    // the properties interface cannot be had
    std::optional<HResult> transferHresult;      // the resources interface cannot be had
    std::optional<HResult> streamHresult;        // an object's stream cannot be opened
    bool noStorage = false;                      // the root shows no storage
    bool emptyStorage = false;                   // the storage shows nothing
    std::vector<std::string> unlistableFolders;  // listing these folders fails; "" is the storage
    std::map<std::string, std::uint32_t> listingBreaksAfter; // folder -> children delivered before the listing fails
    std::vector<std::string> unreadableObjects;  // paths whose property values cannot be read
    std::vector<std::string> unreadableDetails;  // paths that give their names alone: a request for more fails
    bool sizeMissing = false;                    // no file reports its size
    std::optional<std::uint64_t> reportedSize;   // every file reports this size, whatever its content (4294967295: "too large")
    std::optional<std::uint64_t> endReadAfterBytes; // every object's stream ends early, without an error, after this many bytes
    std::optional<std::uint64_t> failReadAfterBytes; // the read that would pass this offset of any object fails
    HResult failReadHresult = hr::kGeneralFailure;
    // Path -> how many reads of that object time out (ERROR_SEM_TIMEOUT) before its reads succeed, counted
    // over every stream of it for the life of the device, as a phone that stalls and then answers again.
    std::map<std::string, std::uint32_t> readTimeouts;
    std::uint64_t readTimeoutAfterBytes = 0;     // a timeout strikes the read that would pass this offset
    std::uint32_t readStallMs = 0;               // each read that times out first stalls this long
    std::optional<std::uint64_t> disconnectAfterReads; // after this many reads the device is unplugged
    std::optional<std::uint64_t> disconnectAfterFiles; // after this many objects were read to their end
    std::optional<bool> canDelete = true;        // nullopt: the property is missing
    std::optional<HResult> deleteHresult;        // every deletion fails with this
    std::uint32_t optimalBufferSize = 262144;    // the advised buffer size of every stream
    double readSpeedMBps = 0;                    // reads are paced to this many 10^6 bytes per second; 0 unlimited
    std::uint32_t openDelayMs = 0;               // opening an object's stream takes this long, as on a phone
    std::uint32_t describeDelayMs = 0;           // describing a file or folder (its values) takes this long: a round
                                                 // trip per object, as a phone's listing over USB
    // Every picture's thumbnail is these bytes, whatever its file: a phone that sends a damaged or oversized one.
    std::optional<std::string> thumbnail;
};

// A device built in code.
struct SimulatedDevice {
    std::string id;                              // UTF-8; empty: one is made up by add()
    std::string friendlyName = "Simulated iPhone";
    std::string manufacturer = "Apple Inc.";
    std::string description = "Apple iPhone";
    std::vector<SimulatedFile> files;            // in the order the device lists them
    std::vector<std::string> folders;            // further (possibly empty) folders below the storage
    std::vector<SimulatedFile> rootFiles;        // files at the device root, beside the storage
    SimulatedFaults faults;
};

// How a device was used, so tests can see that every connection, listing and stream was released.
struct SimulatedDeviceStats {
    std::uint64_t opens = 0;                     // successful Open calls
    std::uint64_t closes = 0;
    std::uint64_t reads = 0;
    std::uint64_t filesRead = 0;                 // objects read to their end
    std::uint64_t timedOutReads = 0;             // reads failed by readTimeouts
    std::int64_t liveConnections = 0;            // opened or failed connections not yet released
    std::int64_t liveEnumerators = 0;
    std::int64_t liveStreams = 0;
    std::uint64_t enumerations = 0;              // container listings begun (EnumObjects calls that succeeded)
    std::uint64_t sessions = 0;                  // sessions begun (see DeviceModel::joinSession)
    std::uint32_t lastMinorVersion = 0;          // client information of the last Open
    std::uint32_t lastDesiredAccess = 0;
    std::u16string lastClientName;
    bool disconnected = false;
};

// The registry of devices made in code. Thread-safe; devices of every registry call are seen by
// the next listing or opening.
class SimulatedDevices {
public:
    // Plugs in a device made in code (replacing one with the same id); returns its id. Its objects
    // get their ids in tree order, so the same device added again has the same object ids.
    static std::string add(SimulatedDevice device);
    // Plugs in a fixture folder; returns its device id. Throws std::runtime_error (text with the
    // device.json path) when the folder's device.json cannot be read.
    static std::string addFixture(const std::filesystem::path &folder);
    // Unplugs a device made in code or added as a fixture; false when no such device was added.
    static bool remove(const std::string &id);
    // Unplugs everything added from code and forgets the run-time state of fixture folders.
    static void clear();
    [[nodiscard]] static std::optional<SimulatedDeviceStats> stats(const std::string &id);
    // The device id of a fixture folder: its device.json "id", or one made from its absolute path.
    [[nodiscard]] static std::string fixtureDeviceId(const std::filesystem::path &folder);
    // The fixture folders named in TARVANE_SIMULATED_DEVICES, absolute, in their order, whether they exist or
    // not: a folder that is missing is a phone that is unplugged.
    [[nodiscard]] static std::vector<std::filesystem::path> namedFixtureFolders();
};

// The content of a file that was given a size but no bytes: byte k is k % 251.
[[nodiscard]] std::string GeneratedContent(std::uint64_t offset, std::size_t size);

} // namespace tarvane::devices::simulated
