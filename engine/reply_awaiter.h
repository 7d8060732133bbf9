#pragma once

#include "standard_codec.h"

#include <coroutine>
#include <memory>

namespace tarvane::engine {

// Bridges a reply callback to co_await: the callback stores the bytes and resumes the waiting coroutine.
class PendingReply
{
public:
    struct State {
        bool done = false;
        ByteBuffer bytes;
        std::coroutine_handle<> waiter;
    };

    PendingReply() : m_state(std::make_shared<State>()) {}

    // The callback to hand to BinaryMessenger::send.
    auto callback() const
    {
        return [state = m_state](ByteBuffer bytes) {
            state->done = true;
            state->bytes = std::move(bytes);
            if (auto waiter = std::exchange(state->waiter, nullptr))
                waiter.resume();
        };
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_state->waiter = handle; }
    ByteBuffer await_resume() { return std::move(m_state->bytes); }

private:
    std::shared_ptr<State> m_state;
};

} // namespace tarvane::engine
