/*
 * Carries a stream of events over one named binary channel, used in both directions. The host
 * registers a handler that answers listen and cancel, and gives the stream's owner a sink that
 * sends events as success or error envelopes. The application registers its own handler, sends
 * listen, and decodes events with the same codec call that reads method replies. An empty message
 * marks the end of the stream. Sink and subscription keep references to the messenger, so it must
 * outlive them.
 */
#include "event_channel.h"

namespace tarvane::engine {

namespace {
constexpr const char *kListen = "listen";
constexpr const char *kCancel = "cancel";
} // namespace

EventSink::EventSink(BinaryMessenger &messenger, std::string channel)
    : m_messenger(messenger)
    , m_channel(std::move(channel))
{
}

void EventSink::success(const EncodableValue &event)
{
    m_messenger.send(m_channel, StandardMethodCodec::encodeSuccessEnvelope(event));
}

void EventSink::error(const std::string &code, const std::optional<std::string> &message, const EncodableValue &details)
{
    m_messenger.send(m_channel, StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

// An empty message cannot be mistaken for an event, because an envelope starts with a kind byte:
// even a null event takes two bytes, 0 and 0.
void EventSink::endOfStream()
{
    m_messenger.send(m_channel, {});
}

EventChannel::EventChannel(BinaryMessenger &messenger, std::string name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

void EventChannel::setStreamHandler(std::optional<StreamHandler> handler)
{
    if (!handler) {
        m_messenger.setMessageHandler(m_name, nullptr);
        return;
    }
    // The handshake layer remembers whether a stream is open, so a stray cancel is refused before the handler.
    auto listening = std::make_shared<bool>(false);
    // The lambda holds the messenger's address and its own copy of the name, not this object, so
    // the registration does not depend on the EventChannel staying alive. The messenger has to be
    // alive whenever it runs.
    m_messenger.setMessageHandler(
        m_name,
        [messenger = &m_messenger, name = m_name, listening, handler = std::move(*handler)](const ByteBuffer &message,
                                                                                           BinaryReply reply) {
            auto call = StandardMethodCodec::decodeMethodCall(message);
            if (!call.ok()) {
                reply(StandardMethodCodec::encodeErrorEnvelope("malformed_call", call.error(), {}));
                return;
            }
            const auto &[method, arguments] = call.value();
            std::optional<ErrorEnvelope> error;
            if (method == kListen) {
                // A second listen replaces the open stream: the old one is cancelled first, with
                // null arguments and its returned error ignored, before onListen gets a new sink.
                if (*listening && handler.onCancel)
                    handler.onCancel({});
                *listening = true;
                if (handler.onListen)
                    error = handler.onListen(arguments, std::make_unique<EventSink>(*messenger, name));
            } else if (method == kCancel) {
                if (!*listening) {
                    reply(StandardMethodCodec::encodeErrorEnvelope("error", "No active stream to cancel", {}));
                    return;
                }
                *listening = false;
                if (handler.onCancel)
                    error = handler.onCancel(arguments);
            } else {
                reply(StandardMethodCodec::encodeNotImplemented());
                return;
            }
            if (error)
                reply(StandardMethodCodec::encodeErrorEnvelope(error->code, error->message, error->details));
            else
                reply(StandardMethodCodec::encodeSuccessEnvelope({}));
        });
}

std::unique_ptr<EventSubscription> EventChannel::listen(std::function<void(const EncodableValue &)> onEvent,
                                                        std::function<void(const ErrorEnvelope &)> onError,
                                                        EncodableValue arguments)
{
    // Registered before listen goes out, because the host may send its first event from within
    // onListen.
    m_messenger.setMessageHandler(m_name, [onEvent = std::move(onEvent), onError = std::move(onError)](
                                              const ByteBuffer &message, BinaryReply reply) {
        reply({});
        if (message.empty())
            return; // end of stream
        auto envelope = StandardMethodCodec::decodeReply(message);
        if (!envelope.ok())
            return;
        if (envelope.value().kind == ReplyEnvelope::Kind::Success) {
            if (onEvent)
                onEvent(envelope.value().value);
        } else if (envelope.value().kind == ReplyEnvelope::Kind::Error && onError) {
            onError(envelope.value().error);
        }
    });
    m_messenger.send(m_name, StandardMethodCodec::encodeMethodCall({kListen, std::move(arguments)}));
    return std::make_unique<EventSubscription>(m_messenger, m_name);
}

EventSubscription::EventSubscription(BinaryMessenger &messenger, std::string channel)
    : m_messenger(messenger)
    , m_channel(std::move(channel))
{
}

EventSubscription::~EventSubscription()
{
    cancel();
}

void EventSubscription::cancel()
{
    if (!m_active)
        return;
    // Cleared first, so a later call or the destructor does nothing. The handler is removed before
    // the cancel request goes out, so an event sent while the host handles it no longer reaches
    // onEvent.
    m_active = false;
    m_messenger.setMessageHandler(m_channel, nullptr);
    m_messenger.send(m_channel, StandardMethodCodec::encodeMethodCall({kCancel, {}}));
}

} // namespace tarvane::engine
