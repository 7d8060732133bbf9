#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvane::wpd {

// The copies' read buffers, kept for the next copy instead of freed. Each copy runs on a thread of its own
// and would otherwise take a few megabytes from the heap for every file and give them back: that splits the
// free space a device layer needs for an object it fetches whole into memory (libgphoto2 does for cameras
// without partial reads), which then takes fresh pages, and pays their page faults, for every other file.
class CopyBuffers {
public:
    // At most this many buffers wait for a copy: two copies read at once at most, the next one from the device
    // while the one before drains what the device already sent.
    static constexpr std::size_t kKept = 2;

    // A buffer of its size, back in the pool when the lease ends.
    class Lease {
    public:
        Lease(CopyBuffers &pool, std::size_t size, std::unique_ptr<char[]> data)
            : m_pool(pool), m_size(size), m_data(std::move(data)) {}
        ~Lease() { m_pool.giveBack(m_size, std::move(m_data)); }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

        [[nodiscard]] char *data() const { return m_data.get(); }

    private:
        CopyBuffers &m_pool;
        std::size_t m_size;
        std::unique_ptr<char[]> m_data;
    };

    // The process's pool; never destroyed, as copies may still run while the program ends.
    static CopyBuffers &instance();

    // A buffer of exactly `size` bytes (left unfilled: it is read into), one kept before when there is one.
    [[nodiscard]] Lease take(std::size_t size);

private:
    struct Kept {
        std::size_t size;
        std::unique_ptr<char[]> data;
    };
    void giveBack(std::size_t size, std::unique_ptr<char[]> data);

    std::mutex m_mutex;
    std::vector<Kept> m_kept; // the most recently returned last
};

} // namespace tarvane::wpd
