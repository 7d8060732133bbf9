#pragma once

#include "standard_codec.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace tarvane::engine {

// Answers one message; call it at most once, now or later, on the UI thread.
using BinaryReply = std::function<void(ByteBuffer reply)>;
using BinaryMessageHandler = std::function<void(const ByteBuffer &message, BinaryReply reply)>;

// One end of the link between the application module and the host: named channels carrying bytes.
class BinaryMessenger
{
public:
    virtual ~BinaryMessenger() = default;

    // Delivers the message to the other end's handler later, through the event loop.
    // onReply (optional) receives the reply later; a channel without a handler replies with empty bytes.
    virtual void send(const std::string &channel, ByteBuffer message, BinaryReply onReply = {}) = 0;

    // Installs the handler for messages arriving on this end; an empty handler unregisters it.
    virtual void setMessageHandler(const std::string &channel, BinaryMessageHandler handler) = 0;
};

// Owns the two ends. Every message and every reply crosses the Qt event loop of the thread
// that owns the link, never inside the sender's call, as if each end ran on its own thread.
class MessengerLink : public QObject
{
    Q_OBJECT
public:
    explicit MessengerLink(QObject *parent = nullptr);
    ~MessengerLink() override;

    BinaryMessenger &appEnd();
    BinaryMessenger &hostEnd();

private:
    class End;
    std::shared_ptr<End> m_app;
    std::shared_ptr<End> m_host;
};

} // namespace tarvane::engine
