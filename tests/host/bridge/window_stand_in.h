#pragma once

#include "host/bridge/wpd_channel_handler.h"

#include <QEvent>
#include <QObject>

#include <memory>

namespace tarvane::host::test {

// Stands in for the host window: owns the handler and drains it on kWpdReplyMessage.
class WindowStandIn : public QObject
{
public:
    std::unique_ptr<WpdChannelHandler> handler;

    bool event(QEvent *event) override
    {
        if (event->type() != kWpdReplyMessage)
            return QObject::event(event);
        if (handler)
            handler->DrainReplies();
        return true;
    }
};

} // namespace tarvane::host::test
