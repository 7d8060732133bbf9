#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "protocol/wpd_records.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace tarvane::test {

// A scripted stand-in for the host's device bridge. It registers on the host end of a real
// MessengerLink, so every request and reply the application makes crosses the real codec and the
// real event loop; only the device behind it is made up.
//
// Each method has a scripted Answer (a value, absent, an error, or not-implemented), which every
// later call of that method receives. For anything richer, handle() installs a full handler for a
// method (for example a copyObject that writes bytes to the real tempPath and sends progress events
// first); it replaces the scripted answer. Add further behaviour here as helpers over answer()/handle()
// so every test shares one fake.
class FakeWpdHost
{
public:
    // How one method answers.
    struct Answer {
        enum class Kind { Value, Error, NotImplemented };
        Kind kind = Kind::Value;
        engine::EncodableValue value;
        std::string code;
        std::optional<std::string> message;
        engine::EncodableValue details;

        static Answer with(engine::EncodableValue value) { return {Kind::Value, std::move(value), {}, {}, {}}; }
        // The null reply: a map or list the host did not send.
        static Answer absent() { return {}; }
        static Answer error(std::string code, std::optional<std::string> message = std::nullopt,
                            engine::EncodableValue details = {})
        {
            return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
        }
        static Answer notImplemented() { return {Kind::NotImplemented, {}, {}, {}, {}}; }
    };

    using Handler = std::function<void(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)>;

    // Starts with: no devices, an "ok" scan with nothing counted, an empty media list,
    // canDelete null, copyObject/deleteObject/releaseDevice "ok", cancel null.
    explicit FakeWpdHost(engine::BinaryMessenger &hostEnd);
    ~FakeWpdHost();
    FakeWpdHost(const FakeWpdHost &) = delete;
    FakeWpdHost &operator=(const FakeWpdHost &) = delete;

    // Scripting.
    void answer(std::string_view method, Answer answer);
    void handle(std::string_view method, Handler handler);
    void setDevices(const std::vector<protocol::WpdDeviceEntry> &devices);
    void setScan(const protocol::WpdScanReport &report);
    void setMedia(const std::vector<protocol::WpdMediaObject> &objects);
    // A listing with what could not be read: incomplete items, unreadable folders and objects.
    void setListing(protocol::WpdMediaListing listing);

    // What arrived, in order.
    [[nodiscard]] const std::vector<engine::MethodCall> &calls() const { return m_calls; }
    [[nodiscard]] int callCount(std::string_view method) const;

    // The progress stream: whether the application listens, and sending one event to it.
    [[nodiscard]] bool hasListener() const { return m_sink != nullptr; }
    [[nodiscard]] int listenCount() const { return m_listens; }
    [[nodiscard]] int cancelCount() const { return m_cancels; }
    void sendEvent(const engine::EncodableValue &event);

    // The device stream (protocol::kDeviceEventChannel): whether the application listens, and sending it a
    // phone plugged in or out, or the word on the host's monitor ("udev", "none").
    [[nodiscard]] bool hasDeviceEventListener() const { return m_deviceSink != nullptr; }
    void announce(const protocol::HotplugEvent &event);
    void announceMonitor(std::string_view source);

    // A device file kept in memory by serveDevice(), and the faults it shows.
    struct StoredObject {
        std::string bytes{};
        std::optional<std::string> copyError{};             // the copy replies "error" with this text, writing nothing
        bool copyCancelled = false;                       // the copy replies "cancelled", writing nothing
        bool disconnectDuringCopy = false;                // after its first chunk the copy fails and the device is unlisted
        std::optional<std::int64_t> reportedBytesWritten{}; // an "ok" reply claims this count (the file is written whole)
        bool omitBytesWritten = false;                    // an "ok" reply without "bytesWritten"
        std::optional<std::string> reportedSha256{};      // an "ok" reply claims this digest; "" sends none
        std::optional<std::string> diskKeeps{};           // what the staging file holds when the reply is sent (a disk that lost the write)
        std::optional<bool> canDelete{};                  // the permission answer; none answers null
        std::optional<std::string> stamp{};               // the object's size and dates as the device reports them; none: "stamp-<objectId>"
        std::string deleteStatus = "ok";                  // the deletion's status word; "ok" removes the object
        std::string deleteError{};                        // the deletion reply's "error" text
        std::optional<std::string> deleteBridgeError{};   // deleteObject answers with this error code and no message
        bool holdCopy = false;                            // the copy does not start until releaseHeldCopies()
    };

    // Lists one device and serves its objects as the real host does: copyObject checks its three
    // arguments ("bad_args" otherwise), clears the cancel flag, then writes the bytes to the real
    // tempPath in chunks across turns of the event loop, checking the cancel flag before each chunk
    // and sending a progress event after each, and its "ok" reply carries the object's stamp; "cancel" sets
    // the flag. canDelete and deleteObject answer per object; an unknown object cannot be copied or deleted.
    // A deletion given an "objectStamp" other than the object's current stamp answers "changed" and keeps it.
    void serveDevice(protocol::WpdDeviceEntry device, std::map<std::string, StoredObject, std::less<>> objects,
                     std::size_t chunkSize = 4);
    // Starts the copies held back by holdCopy.
    void releaseHeldCopies();
    // The phone rewrote the object: its stamp is now this.
    void changeStamp(std::string_view objectId, std::string stamp);
    // The objects still on the served device.
    [[nodiscard]] bool hasObject(std::string_view objectId) const { return m_objects.contains(objectId); }
    // The objectIds of one method's calls, in order (for example the order of deletions).
    [[nodiscard]] std::vector<std::string> objectIdsOf(std::string_view method) const;

    // A convenient Apple device entry.
    [[nodiscard]] static protocol::WpdDeviceEntry iPhone(std::string id = "dev-1", std::string name = "Test iPhone");

private:
    void dispatch(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);
    struct CopyJob;
    void startCopy(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);
    void continueCopy(std::shared_ptr<CopyJob> job);
    void deleteStored(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_methods;
    engine::EventChannel m_events;
    std::map<std::string, Answer, std::less<>> m_answers;
    std::map<std::string, Handler, std::less<>> m_handlers;
    std::vector<engine::MethodCall> m_calls;
    std::unique_ptr<engine::EventSink> m_sink;
    engine::EventChannel m_deviceEvents;
    std::unique_ptr<engine::EventSink> m_deviceSink;
    int m_listens = 0;
    int m_cancels = 0;

    std::map<std::string, StoredObject, std::less<>> m_objects;
    std::size_t m_chunkSize = 4;
    bool m_cancelFlag = false;
    std::vector<std::pair<engine::MethodCall, std::unique_ptr<engine::MethodResult>>> m_heldCopies;
    QObject m_jobContext; // copies still under way stop with the fake
};

} // namespace tarvane::test
