#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Our own generators rather than <random>: the standard distributions may differ between libraries,
// and a sample device must come out byte for byte the same everywhere for a given seed.
namespace tarvane::sample {

class SplitMix64
{
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // In [0, 1).
    double real() { return double(next() >> 11) * 0x1.0p-53; }

    // In [low, high], both included.
    std::int64_t between(std::int64_t low, std::int64_t high)
    {
        return low + std::int64_t(next() % std::uint64_t(high - low + 1));
    }

    bool chance(double probability) { return real() < probability; }

private:
    std::uint64_t m_state;
};

// Fast filler bytes (xoshiro256**): large fixtures must be written at disk speed.
class FillerStream
{
public:
    explicit FillerStream(std::uint64_t seed)
    {
        SplitMix64 init(seed);
        for (std::uint64_t &word : m_state)
            word = init.next();
    }

    void fill(char *data, std::size_t size)
    {
        while (size >= sizeof(std::uint64_t)) {
            const std::uint64_t word = next();
            std::memcpy(data, &word, sizeof word);
            data += sizeof word;
            size -= sizeof word;
        }
        if (size > 0) {
            const std::uint64_t word = next();
            std::memcpy(data, &word, size);
        }
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(m_state[1] * 5, 7) * 9;
        const std::uint64_t t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 45);
        return result;
    }

    std::uint64_t m_state[4];
};

} // namespace tarvane::sample
