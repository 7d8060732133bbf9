/*
 * Sends a named method call as bytes and turns the reply bytes back into a value or an exception.
 * On the host side a decoded call reaches the handler together with a MethodResult, which encodes
 * the answer and uses up the reply. On the application side invokeMethod waits in a coroutine
 * until PendingReply has the bytes, then maps the envelope kind to a return value, a BridgeError
 * or a MissingImplementationError.
 */
#include "method_channel.h"

#include "reply_awaiter.h"

namespace tarvane::engine {

// Takes the reply out of the member before calling it, so only the first answer is sent: after
// success(), a later error() finds it empty and does nothing.
void MethodResult::answer(ByteBuffer bytes)
{
    if (auto reply = std::exchange(m_reply, nullptr))
        reply(std::move(bytes));
}

void MethodResult::success(const EncodableValue &value)
{
    answer(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string &code, const std::optional<std::string> &message, const EncodableValue &details)
{
    answer(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented()
{
    answer(StandardMethodCodec::encodeNotImplemented());
}

MethodChannel::MethodChannel(BinaryMessenger &messenger, std::string name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (!handler) {
        m_messenger.setMessageHandler(m_name, nullptr);
        return;
    }
    m_messenger.setMessageHandler(m_name, [handler = std::move(handler)](const ByteBuffer &message, BinaryReply reply) {
        auto call = StandardMethodCodec::decodeMethodCall(message);
        auto result = std::make_unique<MethodResult>(std::move(reply));
        if (!call.ok()) {
            result->error("malformed_call", call.error());
            return;
        }
        handler(call.value(), std::move(result));
    });
}

QCoro::Task<EncodableValue> MethodChannel::invokeMethod(std::string method, EncodableValue arguments)
{
    // The channel name is copied: nothing of this object is touched after the wait.
    const std::string channel = m_name;
    PendingReply pending;
    // The reply may arrive while send is still running; await_ready then sees done and the
    // coroutine goes on without suspending.
    m_messenger.send(channel, StandardMethodCodec::encodeMethodCall({method, std::move(arguments)}), pending.callback());
    const ByteBuffer bytes = co_await pending;

    auto reply = StandardMethodCodec::decodeReply(bytes);
    if (!reply.ok())
        throw BridgeError("malformed_reply", reply.error(), {});
    switch (reply.value().kind) {
    case ReplyEnvelope::Kind::Success:
        co_return std::move(reply.value().value);
    case ReplyEnvelope::Kind::Error: {
        auto &error = reply.value().error;
        throw BridgeError(error.code, error.message, error.details);
    }
    case ReplyEnvelope::Kind::NotImplemented:
        break;
    }
    throw MissingImplementationError(method, channel);
}

} // namespace tarvane::engine
