#include "app/services/heif_canvas_size.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace tarvane::app {

namespace {

constexpr std::uint32_t fourCc(std::string_view code)
{
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16
         | std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}

// A window on the file's bytes that reads big-endian numbers and never reads past its end: a read that would
// fails, and every later one with it.
class Bytes
{
public:
    Bytes() = default;
    Bytes(const char *data, std::uint64_t size) : m_data(data), m_size(size) {}

    [[nodiscard]] bool ok() const { return !m_failed; }
    [[nodiscard]] std::uint64_t remaining() const { return m_failed ? 0 : m_size - m_at; }

    // An unsigned number of `width` bytes (0 to 8); 0 for a width of 0.
    std::uint64_t number(unsigned width)
    {
        if (width > 8 || remaining() < width) {
            m_failed = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = value << 8 | std::uint8_t(m_data[m_at++]);
        return value;
    }

    void skip(std::uint64_t count) { take(count); }

    // The next count bytes as a window of their own.
    Bytes take(std::uint64_t count)
    {
        if (remaining() < count) {
            m_failed = true;
            return {};
        }
        const Bytes part(m_data + m_at, count);
        m_at += count;
        return part;
    }

    // The bytes from offset on, at most count of them (all of them for a count of 0, as an item extent means).
    [[nodiscard]] Bytes slice(std::uint64_t offset, std::uint64_t count) const
    {
        if (m_failed || offset > m_size || (count != 0 && count > m_size - offset))
            return failedBytes();
        return Bytes(m_data + offset, count == 0 ? m_size - offset : count);
    }

private:
    static Bytes failedBytes()
    {
        Bytes bytes;
        bytes.m_failed = true;
        return bytes;
    }

    const char *m_data = nullptr;
    std::uint64_t m_size = 0;
    std::uint64_t m_at = 0;
    bool m_failed = false;
};

struct Box {
    std::uint32_t type = 0;
    Bytes body;
};

// The next box of a list of boxes; none at the end of the list or where a box does not fit in it.
std::optional<Box> nextBox(Bytes &list)
{
    if (list.remaining() < 8)
        return std::nullopt;
    std::uint64_t size = list.number(4);
    const auto type = std::uint32_t(list.number(4));
    std::uint64_t header = 8;
    if (size == 1) {
        size = list.number(8);
        header = 16;
    } else if (size == 0) {
        size = header + list.remaining(); // the box runs to the end of its list
    }
    if (size < header)
        return std::nullopt;
    Bytes body = list.take(size - header);
    if (!list.ok())
        return std::nullopt;
    return Box{type, body};
}

// The version of a full box, its flags skipped.
unsigned fullBoxVersion(Bytes &body)
{
    const auto version = unsigned(body.number(1));
    body.skip(3);
    return version;
}

std::optional<std::uint32_t> primaryItem(Bytes pitm)
{
    const unsigned version = fullBoxVersion(pitm);
    const auto id = std::uint32_t(pitm.number(version == 0 ? 2 : 4));
    return pitm.ok() ? std::optional(id) : std::nullopt;
}

std::optional<std::uint32_t> itemType(Bytes iinf, std::uint32_t item)
{
    const unsigned version = fullBoxVersion(iinf);
    iinf.skip(version == 0 ? 2 : 4); // the entry count; the boxes themselves say where the list ends
    while (const std::optional<Box> entry = nextBox(iinf)) {
        if (entry->type != fourCc("infe"))
            continue;
        Bytes infe = entry->body;
        const unsigned infeVersion = fullBoxVersion(infe);
        if (infeVersion < 2)
            continue; // older entries carry no item type
        const auto id = std::uint32_t(infe.number(infeVersion == 2 ? 2 : 4));
        infe.skip(2); // protection index
        const auto type = std::uint32_t(infe.number(4));
        if (infe.ok() && id == item)
            return type;
    }
    return std::nullopt;
}

// The first bytes of an item's data, from its extents in the file or in the 'idat' box, at most `wanted`.
QByteArray itemDataStart(Bytes iloc, std::uint32_t item, Bytes file, Bytes idat, std::uint64_t wanted)
{
    const unsigned version = fullBoxVersion(iloc);
    const auto sizes = unsigned(iloc.number(1));
    const unsigned offsetSize = sizes >> 4;
    const unsigned lengthSize = sizes & 0xF;
    const auto moreSizes = unsigned(iloc.number(1));
    const unsigned baseOffsetSize = moreSizes >> 4;
    const unsigned indexSize = version >= 1 ? moreSizes & 0xF : 0;
    const std::uint64_t count = iloc.number(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && iloc.ok(); ++i) {
        const std::uint64_t id = iloc.number(version < 2 ? 2 : 4);
        const unsigned method = version >= 1 ? unsigned(iloc.number(2) & 0xF) : 0;
        iloc.skip(2); // data reference index: the file itself
        const std::uint64_t base = iloc.number(baseOffsetSize);
        const std::uint64_t extents = iloc.number(2);
        QByteArray data;
        for (std::uint64_t e = 0; e < extents && iloc.ok(); ++e) {
            iloc.skip(indexSize);
            const std::uint64_t offset = iloc.number(offsetSize);
            const std::uint64_t length = iloc.number(lengthSize);
            if (id != item || std::uint64_t(data.size()) >= wanted)
                continue;
            // Method 0 points into the file, 1 into 'idat'; items built from other items (2) are not followed.
            if (method > 1 || base > std::numeric_limits<std::uint64_t>::max() - offset)
                return {};
            Bytes extent = (method == 0 ? file : idat).slice(base + offset, length);
            const std::uint64_t part = std::min(extent.remaining(), wanted - std::uint64_t(data.size()));
            for (std::uint64_t b = 0; b < part; ++b)
                data.append(char(extent.number(1)));
        }
        if (id == item)
            return iloc.ok() ? data : QByteArray();
    }
    return {};
}

// The output size a 'grid' or 'iovl' item's data declares: after the version and flags (and an overlay's
// fill colour), a width and height of 16 bits, or of 32 where flag 1 is set.
std::optional<CanvasSize> canvasOf(std::uint32_t type, const QByteArray &data)
{
    Bytes bytes(data.constData(), std::uint64_t(data.size()));
    bytes.skip(1);
    const bool wide = (bytes.number(1) & 1) != 0;
    bytes.skip(type == fourCc("grid") ? 2 : 8); // rows and columns less one; the overlay's fill colour
    const std::uint64_t width = bytes.number(wide ? 4 : 2);
    const std::uint64_t height = bytes.number(wide ? 4 : 2);
    if (!bytes.ok())
        return std::nullopt;
    return CanvasSize{std::int64_t(width), std::int64_t(height)};
}

} // namespace

std::optional<CanvasSize> derivedCanvasSize(const QByteArray &heifBytes)
{
    const Bytes file(heifBytes.constData(), std::uint64_t(heifBytes.size()));
    Bytes topLevel = file;
    std::optional<Bytes> meta;
    while (const std::optional<Box> box = nextBox(topLevel)) {
        if (box->type == fourCc("meta")) {
            meta = box->body;
            break;
        }
    }
    if (!meta)
        return std::nullopt;
    fullBoxVersion(*meta);
    std::optional<Bytes> pitm, iinf, iloc;
    Bytes idat;
    while (const std::optional<Box> box = nextBox(*meta)) {
        if (box->type == fourCc("pitm"))
            pitm = box->body;
        else if (box->type == fourCc("iinf"))
            iinf = box->body;
        else if (box->type == fourCc("iloc"))
            iloc = box->body;
        else if (box->type == fourCc("idat"))
            idat = box->body;
    }
    if (!pitm || !iinf || !iloc)
        return std::nullopt;
    const std::optional<std::uint32_t> primary = primaryItem(*pitm);
    const std::optional<std::uint32_t> type = primary ? itemType(*iinf, *primary) : std::nullopt;
    if (!type || (*type != fourCc("grid") && *type != fourCc("iovl")))
        return std::nullopt;
    // Enough for the longest header: an overlay's with 32-bit sizes.
    constexpr std::uint64_t kLongestHeader = 2 + 8 + 4 + 4;
    return canvasOf(*type, itemDataStart(*iloc, *primary, file, idat, kLongestHeader));
}

} // namespace tarvane::app
