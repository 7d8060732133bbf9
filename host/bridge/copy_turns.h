#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace tarvane::host {

// Copies run one after another, in the order they were asked for: the application may ask for the next copy
// while one runs, so the device goes straight on to it, but a phone serves one read at a time.
class CopyTurns : public std::enable_shared_from_this<CopyTurns>
{
public:
    // One copy's place in the line, drawn on the main thread when the request arrives. Ending a ticket (done()
    // or destruction) lets the next one go, even when its copy never ran (a worker that could not start).
    class Ticket
    {
    public:
        Ticket(std::shared_ptr<CopyTurns> turns, std::uint64_t number) : m_turns(std::move(turns)), m_number(number) {}
        ~Ticket() { done(); }
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;

        // Blocks until every copy asked for before this one has ended.
        void wait() const
        {
            std::unique_lock lock(m_turns->m_mutex);
            m_turns->m_changed.wait(lock, [this] { return m_turns->m_serving == m_number; });
        }
        void done()
        {
            if (m_done)
                return;
            m_done = true;
            {
                const std::lock_guard lock(m_turns->m_mutex);
                m_turns->m_ended.insert(m_number);
                while (m_turns->m_ended.erase(m_turns->m_serving) > 0)
                    ++m_turns->m_serving;
            }
            m_turns->m_changed.notify_all();
        }

    private:
        std::shared_ptr<CopyTurns> m_turns;
        std::uint64_t m_number;
        bool m_done = false;
    };

    [[nodiscard]] std::shared_ptr<Ticket> draw()
    {
        const std::lock_guard lock(m_mutex);
        return std::make_shared<Ticket>(shared_from_this(), m_next++);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_next = 0;
    std::uint64_t m_serving = 0;
    std::set<std::uint64_t> m_ended; // tickets ended before their turn came
};

} // namespace tarvane::host
