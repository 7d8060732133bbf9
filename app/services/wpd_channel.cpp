/*
 * Turns typed calls into requests on a method channel and the replies back into typed values. Ids
 * and paths are packed as UTF-8 into an argument map, the request is awaited, and the reply is
 * unpacked by the type it holds. For lists, maps and the deletion answer, a reply of another type
 * becomes an empty list or none, while exceptions pass on to whoever awaits the task. Copy
 * progress arrives apart from this, over an event channel.
 */
#include "app/services/wpd_channel.h"

#include "protocol/bridge_protocol.h"

namespace tarvane::app {

namespace method = protocol::method;
namespace arg = protocol::arg;

namespace {

// Takes the reply by value so that the list can be moved out of it instead of copied.
engine::EncodableList listOrEmpty(engine::EncodableValue reply)
{
    if (auto *list = std::get_if<engine::EncodableList>(&reply))
        return std::move(*list);
    return {};
}

// None and an empty map stay distinct: a host that answers with an empty map gives an optional
// that holds a value.
std::optional<engine::EncodableMap> mapOrNone(engine::EncodableValue reply)
{
    if (auto *map = std::get_if<engine::EncodableMap>(&reply))
        return std::move(*map);
    return std::nullopt;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Built outside the coroutines: g++ 12 cannot keep a braced list alive across a co_await.
engine::EncodableValue deviceArguments(const QString &deviceId)
{
    return protocol::argumentMap({{arg::kId, utf8(deviceId)}});
}

engine::EncodableValue objectArguments(const QString &deviceId, const QString &objectId)
{
    return protocol::argumentMap({{arg::kId, utf8(deviceId)}, {arg::kObjectId, utf8(objectId)}});
}

engine::EncodableValue deleteArguments(const QString &deviceId, const QString &objectId, const QString &objectStamp)
{
    // Without a stamp the key is left out altogether, not sent with an empty text, so the map has
    // two entries instead of three.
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

// Both channels share one messenger and are told apart by name.
WpdChannel::WpdChannel(engine::BinaryMessenger &messenger)
    : m_methods(messenger, std::string(protocol::kMethodChannel))
    , m_events(messenger, std::string(protocol::kEventChannel))
{
}

// Each operation starts its request before its first wait and touches nothing of this object after it.

QCoro::Task<engine::EncodableList> WpdChannel::listDevices()
{
    co_return listOrEmpty(co_await m_methods.invokeMethod(std::string(method::kListDevices)));
}

// The id is taken by value, here and in the operations below, so the coroutine keeps its own copy
// and the caller's string may go while the task waits.
QCoro::Task<std::optional<engine::EncodableMap>> WpdChannel::scanMedia(QString deviceId)
{
    co_return mapOrNone(co_await m_methods.invokeMethod(std::string(method::kScanMedia), deviceArguments(deviceId)));
}

QCoro::Task<std::optional<engine::EncodableMap>> WpdChannel::enumerateMedia(QString deviceId)
{
    co_return mapOrNone(co_await m_methods.invokeMethod(std::string(method::kEnumerateMedia), deviceArguments(deviceId)));
}

QCoro::Task<std::optional<engine::EncodableMap>> WpdChannel::copyObject(QString deviceId, QString objectId, QString tempPath)
{
    co_return mapOrNone(co_await m_methods.invokeMethod(
        std::string(method::kCopyObject),
        copyArguments(deviceId, objectId, tempPath)));
}

QCoro::Task<std::optional<bool>> WpdChannel::canDelete(QString deviceId, QString objectId)
{
    // Kept in a named variable because getIf gives a pointer into it, which must stay valid until
    // the answer is read.
    const engine::EncodableValue reply = co_await m_methods.invokeMethod(
        std::string(method::kCanDelete), objectArguments(deviceId, objectId));
    if (const bool *answer = reply.getIf<bool>())
        co_return *answer;
    co_return std::nullopt;
}

QCoro::Task<std::optional<engine::EncodableMap>> WpdChannel::deleteObject(QString deviceId, QString objectId, QString objectStamp)
{
    co_return mapOrNone(co_await m_methods.invokeMethod(
        std::string(method::kDeleteObject), deleteArguments(deviceId, objectId, objectStamp)));
}

QCoro::Task<std::optional<engine::EncodableMap>> WpdChannel::releaseDevice(QString deviceId)
{
    co_return mapOrNone(co_await m_methods.invokeMethod(std::string(method::kReleaseDevice), deviceArguments(deviceId)));
}

QCoro::Task<std::optional<DevicePreview>> WpdChannel::preview(QString deviceId, QString objectId)
{
    const engine::EncodableValue reply =
        co_await m_methods.invokeMethod(std::string(method::kGetPreview), objectArguments(deviceId, objectId));
    // Passed on whole, without mapOrNone, so that fromReply can tell an absent picture from a
    // malformed reply.
    co_return DevicePreview::fromReply(reply);
}

QCoro::Task<> WpdChannel::cancel()
{
    // The reply's value is dropped, but the wait remains, so an error still reaches the caller.
    co_await m_methods.invokeMethod(std::string(method::kCancel));
}

std::unique_ptr<engine::EventSubscription> WpdChannel::copyProgress(std::function<void(const engine::EncodableMap &)> onEvent)
{
    return m_events.listen([onEvent = std::move(onEvent)](const engine::EncodableValue &event) {
        // An empty onEvent is tolerated: calling an empty std::function would throw.
        if (const auto *map = event.getIf<engine::EncodableMap>(); map && onEvent)
            onEvent(*map);
    });
}

} // namespace tarvane::app
