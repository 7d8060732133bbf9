#pragma once

#include "binary_messenger.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvane::engine {

// Host side: where a stream's events go. Sending after the subscriber left is harmless.
class EventSink
{
public:
    EventSink(BinaryMessenger &messenger, std::string channel);

    void success(const EncodableValue &event);
    void error(const std::string &code, const std::optional<std::string> &message = std::nullopt,
               const EncodableValue &details = {});
    void endOfStream();

private:
    BinaryMessenger &m_messenger;
    std::string m_channel;
};

// Host side: what happens on listen and cancel. A returned error is sent back as the handshake's error reply.
struct StreamHandler {
    std::function<std::optional<ErrorEnvelope>(const EncodableValue &arguments, std::unique_ptr<EventSink> sink)> onListen;
    std::function<std::optional<ErrorEnvelope>(const EncodableValue &arguments)> onCancel;
};

// Application side: one subscription. Events arrive in order on the UI thread until cancel()
// (or destruction), which sends the cancel request.
class EventSubscription
{
public:
    EventSubscription(BinaryMessenger &messenger, std::string channel);
    ~EventSubscription();
    EventSubscription(const EventSubscription &) = delete;
    EventSubscription &operator=(const EventSubscription &) = delete;

    void cancel();
    bool active() const { return m_active; }

private:
    BinaryMessenger &m_messenger;
    std::string m_channel;
    bool m_active = true;
};

// A named stream of events from the host to the application, opened by a listen/cancel handshake.
// The application holds at most one subscription per channel at a time.
class EventChannel
{
public:
    EventChannel(BinaryMessenger &messenger, std::string name);

    // Host side: an empty handler (both functions unset) unregisters the channel.
    void setStreamHandler(std::optional<StreamHandler> handler);

    // Application side: sends listen; onEvent receives each success event, onError each error event.
    std::unique_ptr<EventSubscription> listen(std::function<void(const EncodableValue &)> onEvent,
                                              std::function<void(const ErrorEnvelope &)> onError = {},
                                              EncodableValue arguments = {});

private:
    BinaryMessenger &m_messenger;
    std::string m_name;
};

} // namespace tarvane::engine
