/*
 * Turns each device operation into one method call to the host: the argument helpers pack Qt
 * strings into an encodable map, the method channel carries it, and the functions in the reply
 * namespace read the answer into a record. Apart from a preview's, an answer that is read passes a
 * type test first, so one of an unexpected type takes the same path as none. Copy progress and the
 * slices of a streamed listing arrive on one shared event channel. Nothing is caught here, so a
 * failed call or a throwing reader ends the operation with that exception, which reaches whoever
 * awaits the task.
 */
#include "app/services/wpd_channel.h"

#include "protocol/bridge_protocol.h"

namespace tarvane::app {

namespace method = protocol::method;
namespace arg = protocol::arg;

namespace {

std::vector<reply::DeviceListEntry> entriesOf(const engine::EncodableValue &answer)
{
    std::vector<reply::DeviceListEntry> entries;
    if (const auto *list = answer.getIf<engine::EncodableList>()) {
        entries.reserve(list->size());
        for (const engine::EncodableValue &entry : *list)
            entries.push_back(reply::deviceListEntryOf(entry));
    }
    return entries;
}

// Takes the answer by value so that a large map, such as a full listing, can be moved out of it
// instead of copied. A null answer and one of another type both give none.
std::optional<engine::EncodableMap> mapOrNone(engine::EncodableValue answer)
{
    if (auto *map = std::get_if<engine::EncodableMap>(&answer))
        return std::move(*map);
    return std::nullopt;
}

// QString holds UTF-16; toStdString gives the UTF-8 bytes that go into the argument map.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Built outside the coroutines: g++ 12 cannot keep a braced list alive across a co_await.
engine::EncodableValue deviceArguments(const QString &deviceId)
{
    return protocol::argumentMap({{arg::kId, utf8(deviceId)}});
}

// Goes with the same method as a full scan; the depth argument alone makes the difference.
engine::EncodableValue scanTopArguments(const QString &deviceId)
{
    return protocol::argumentMap({{arg::kId, utf8(deviceId)}, {arg::kDepth, std::string(arg::kDepthTop)}});
}

engine::EncodableValue streamArguments(const QString &deviceId, const QString &stream)
{
    return protocol::argumentMap({{arg::kId, utf8(deviceId)}, {arg::kStream, utf8(stream)}});
}

engine::EncodableValue objectArguments(const QString &deviceId, const QString &objectId)
{
    return protocol::argumentMap({{arg::kId, utf8(deviceId)}, {arg::kObjectId, utf8(objectId)}});
}

// An empty stamp leaves its key out altogether instead of sending an empty string, so the host
// gets the same two arguments as for canDelete.
engine::EncodableValue deleteArguments(const QString &deviceId, const QString &objectId, const QString &objectStamp)
{
    if (objectStamp.isEmpty())
        return objectArguments(deviceId, objectId);
    return protocol::argumentMap(
        {{arg::kId, utf8(deviceId)}, {arg::kObjectId, utf8(objectId)}, {arg::kObjectStamp, utf8(objectStamp)}});
}

engine::EncodableValue copyArguments(const QString &deviceId, const QString &objectId, const QString &tempPath)
{
    return protocol::argumentMap({{arg::kId, utf8(deviceId)}, {arg::kObjectId, utf8(objectId)}, {arg::kTempPath, utf8(tempPath)}});
}

} // namespace

WpdChannel::WpdChannel(engine::BinaryMessenger &messenger)
    : m_methods(messenger, std::string(protocol::kMethodChannel))
    , m_events(messenger, std::string(protocol::kEventChannel))
{
}

// Each operation starts its request before its first wait and touches nothing of this object after it.

QCoro::Task<std::vector<reply::DeviceListEntry>> WpdChannel::listDevices()
{
    co_return entriesOf(co_await m_methods.invokeMethod(std::string(method::kListDevices)));
}

QCoro::Task<std::optional<DeviceScanResult>> WpdChannel::scanMedia(QString deviceId)
{
    std::optional<engine::EncodableMap> map =
        mapOrNone(co_await m_methods.invokeMethod(std::string(method::kScanMedia), deviceArguments(deviceId)));
    co_return map ? std::optional(reply::scanResultOf(*map)) : std::nullopt;
}

QCoro::Task<DeviceListing> WpdChannel::enumerateMedia(QString deviceId)
{
    std::optional<engine::EncodableMap> map =
        mapOrNone(co_await m_methods.invokeMethod(std::string(method::kEnumerateMedia), deviceArguments(deviceId)));
    // An absent reply becomes an empty listing here, so the caller cannot tell it from a device
    // without media; scanMedia keeps the two apart by returning none.
    co_return map ? reply::listingOf(std::move(*map)) : DeviceListing();
}

QCoro::Task<std::optional<DeviceScanResult>> WpdChannel::scanTopOfMedia(QString deviceId)
{
    std::optional<engine::EncodableMap> map =
        mapOrNone(co_await m_methods.invokeMethod(std::string(method::kScanMedia), scanTopArguments(deviceId)));
    co_return map ? std::optional(reply::scanResultOf(*map)) : std::nullopt;
}

QCoro::Task<DeviceListing> WpdChannel::enumerateMediaStreaming(QString deviceId, QString stream,
                                                               std::function<void(ListingSlice)> onSlice)
{
    // Listened to before the request is sent: the host sees the listen first, and sends no slice to no one.
    auto onEvent = [stream, onSlice = std::move(onSlice)](const engine::EncodableValue &event) {
        const auto *map = event.getIf<engine::EncodableMap>();
        // An empty std::function throws when called, so a missing onSlice drops the event before
        // it is read.
        if (!map || !onSlice)
            return;
        std::optional<ListingSlice> slice = reply::listingSliceOf(*map);
        // The event channel is shared, so a slice counts only under this request's name: while "a"
        // is listed, a slice marked "b" is dropped.
        if (slice && slice->stream == stream)
            onSlice(std::move(*slice));
    };
    // Looks unused but has to stay a named local: it lives in the coroutine frame across the wait,
    // and its destruction, on return or on an exception, ends the listening.
    const std::unique_ptr<engine::EventSubscription> subscription = m_events.listen(std::move(onEvent));
    engine::EncodableValue arguments = streamArguments(deviceId, stream);
    std::optional<engine::EncodableMap> map =
        mapOrNone(co_await m_methods.invokeMethod(std::string(method::kEnumerateMedia), std::move(arguments)));
    co_return map ? reply::listingOf(std::move(*map)) : DeviceListing();
}

QCoro::Task<CopyResult> WpdChannel::copyObject(QString deviceId, QString objectId, QString tempPath)
{
    // The optional goes to the reader as it is, so an absent reply also becomes a CopyResult and
    // not an exception from this function.
    co_return reply::copyResultOf(mapOrNone(co_await m_methods.invokeMethod(
        std::string(method::kCopyObject),
        copyArguments(deviceId, objectId, tempPath))));
}

QCoro::Task<std::optional<bool>> WpdChannel::canDelete(QString deviceId, QString objectId)
{
    const engine::EncodableValue answer = co_await m_methods.invokeMethod(
        std::string(method::kCanDelete), objectArguments(deviceId, objectId));
    // The pointer tells whether there was an answer, its target what the answer was: a false reply
    // gives a non-null pointer and returns false, a null reply falls through to none.
    if (const bool *permitted = answer.getIf<bool>())
        co_return *permitted;
    co_return std::nullopt;
}

QCoro::Task<DeleteResult> WpdChannel::deleteObject(QString deviceId, QString objectId, QString objectStamp)
{
    co_return reply::deleteResultOf(mapOrNone(co_await m_methods.invokeMethod(
        std::string(method::kDeleteObject), deleteArguments(deviceId, objectId, objectStamp))));
}

QCoro::Task<std::optional<DeviceRelease>> WpdChannel::releaseDevice(QString deviceId)
{
    const std::optional<engine::EncodableMap> map =
        mapOrNone(co_await m_methods.invokeMethod(std::string(method::kReleaseDevice), deviceArguments(deviceId)));
    co_return map ? std::optional(reply::releaseOf(*map)) : std::nullopt;
}

QCoro::Task<std::optional<DevicePreview>> WpdChannel::preview(QString deviceId, QString objectId)
{
    const engine::EncodableValue answer =
        co_await m_methods.invokeMethod(std::string(method::kGetPreview), objectArguments(deviceId, objectId));
    // The whole answer is handed over without mapOrNone, which would make a malformed reply look
    // like an absent one.
    co_return reply::previewOf(answer);
}

QCoro::Task<> WpdChannel::cancel()
{
    co_await m_methods.invokeMethod(std::string(method::kCancel));
}

QCoro::Task<> WpdChannel::cancelListing(QString stream)
{
    // The braced list ends with this statement, before the wait below, which is why it can be
    // built inside the coroutine.
    engine::EncodableValue arguments = protocol::argumentMap({{arg::kStream, utf8(stream)}});
    // The same method as cancel(); the stream argument is what names a listing.
    co_await m_methods.invokeMethod(std::string(method::kCancel), std::move(arguments));
}

std::unique_ptr<engine::EventSubscription> WpdChannel::copyProgress(std::function<void(const engine::EncodableMap &)> onEvent)
{
    return m_events.listen([onEvent = std::move(onEvent)](const engine::EncodableValue &event) {
        // Checks only that the event is a map: a listing slice on the same channel would be passed
        // on too, so onEvent sees whatever maps arrive.
        if (const auto *map = event.getIf<engine::EncodableMap>(); map && onEvent)
            onEvent(*map);
    });
}

} // namespace tarvane::app
