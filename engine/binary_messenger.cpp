/*
 * Links two messenger ends so that each one's messages reach the handlers registered on the other.
 * A send is queued on the link's event loop, then looked up by channel in the peer, and the answer
 * is queued back through the sending end. The ends refer to each other weakly and the link owns
 * both, so work still pending when the link goes away is dropped and its reply callback never
 * runs.
 */
#include "binary_messenger.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>

namespace tarvane::engine {

class MessengerLink::End : public BinaryMessenger, public std::enable_shared_from_this<End>
{
public:
    explicit End(MessengerLink *link) : m_link(link) {}

    void connectTo(const std::shared_ptr<End> &peer) { m_peer = peer; }

    void send(const std::string &channel, ByteBuffer message, BinaryReply onReply) override
    {
        // Weak references keep queued work from prolonging an end's life. The sender goes along
        // because the reply must be posted through it.
        std::weak_ptr<End> peer = m_peer;
        std::weak_ptr<End> self = weak_from_this();
        post([peer, self, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
            auto target = peer.lock();
            if (!target)
                return;
            target->deliver(channel, message, self, std::move(onReply));
        });
    }

    void setMessageHandler(const std::string &channel, BinaryMessageHandler handler) override
    {
        if (handler)
            m_handlers[channel] = std::move(handler);
        else
            m_handlers.erase(channel);
    }

    // Queues work on the link's event loop; dropped when the link is gone.
    void post(std::function<void()> work) const
    {
        QPointer<MessengerLink> link = m_link;
        if (!link)
            return;
        QMetaObject::invokeMethod(link, std::move(work), Qt::QueuedConnection);
    }

    void detach() { m_link = nullptr; }

private:
    void deliver(const std::string &channel, const ByteBuffer &message, const std::weak_ptr<End> &sender,
                 BinaryReply onReply)
    {
        // The reply travels back through the event loop too, and only the first answer counts.
        auto answered = std::make_shared<std::atomic_bool>(false);
        // Copies of this function each hold their own onReply but share the flag, so a second
        // answer is ignored whichever copy gives it.
        BinaryReply reply = [sender, answered, onReply = std::move(onReply)](ByteBuffer bytes) mutable {
            if (answered->exchange(true) || !onReply)
                return;
            auto origin = sender.lock();
            if (!origin)
                return;
            origin->post([onReply = std::move(onReply), bytes = std::move(bytes)]() mutable { onReply(std::move(bytes)); });
        };
        const auto it = m_handlers.find(channel);
        if (it == m_handlers.end()) {
            reply({});
            return;
        }
        // A copy keeps the handler alive even if it unregisters itself while running.
        BinaryMessageHandler handler = it->second;
        handler(message, std::move(reply));
    }

    MessengerLink *m_link;
    // Weak because each end points to the other; two owning pointers would keep both alive for
    // good.
    std::weak_ptr<End> m_peer;
    std::unordered_map<std::string, BinaryMessageHandler> m_handlers;
};

MessengerLink::MessengerLink(QObject *parent)
    : QObject(parent)
    , m_app(std::make_shared<End>(this))
    , m_host(std::make_shared<End>(this))
{
    m_app->connectTo(m_host);
    m_host->connectTo(m_app);
}

MessengerLink::~MessengerLink()
{
    // Clears the raw link pointers before the ends are released, so anything posted while their
    // handlers are being destroyed finds no link and is dropped.
    m_app->detach();
    m_host->detach();
}

BinaryMessenger &MessengerLink::appEnd()
{
    return *m_app;
}

BinaryMessenger &MessengerLink::hostEnd()
{
    return *m_host;
}

} // namespace tarvane::engine
