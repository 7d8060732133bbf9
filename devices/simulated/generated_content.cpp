/*
 * Produces file content by formula: the byte at offset n is n modulo 251, so any range can be made
 * on demand without storing the file. FillGeneratedContent copies from a table built once, and
 * GeneratedContent wraps it for callers that want a string.
 */
#include "devices/simulated/simulated_devices.h"
#include "devices/simulated/storage_tree.h"

#include <array>
#include <cstring>

namespace tarvane::devices::simulated {
namespace {

constexpr std::size_t kPeriod = 251;
constexpr std::size_t kSpan = 64 * 1024;

// The pattern laid out once, long enough that any chunk of up to kSpan bytes is one memcpy.
const std::array<char, kPeriod + kSpan> &patternTable()
{
    static const auto table = [] {
        std::array<char, kPeriod + kSpan> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<char>(i % kPeriod);
        return t;
    }();
    return table;
}

} // namespace

void FillGeneratedContent(std::uint64_t offset, char *buffer, std::size_t size)
{
    const auto &table = patternTable();
    // Offset 1000 starts at phase 247, since 3 x 251 is 753.
    std::size_t phase = offset % kPeriod;
    while (size > 0) {
        const std::size_t chunk = std::min(size, kSpan);
        // The phase is at most 250 and the chunk at most kSpan, so the copy stays inside the
        // table.
        std::memcpy(buffer, table.data() + phase, chunk);
        buffer += chunk;
        size -= chunk;
        // A full chunk of 65536 bytes moves phase 0 to 25.
        phase = (phase + chunk) % kPeriod;
    }
}

std::string GeneratedContent(std::uint64_t offset, std::size_t size)
{
    std::string content(size, '\0');
    FillGeneratedContent(offset, content.data(), size);
    return content;
}

} // namespace tarvane::devices::simulated
