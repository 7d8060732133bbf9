/*
 * Turns values, method calls and replies into bytes and back. Encoding goes through encodeExactly,
 * which runs the same Writer code over a counting sink and then over a real buffer. Decoding goes
 * through a Reader that holds a position and the first error; its reads return false on failure,
 * and finish() turns its final state into a value or a DecodeError. Writer and Reader mirror each
 * other, so a change to a type byte, a length form or the order of fields has to be made in both.
 */
#include "standard_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace tarvane::engine {

namespace {

// These numbers go over the wire, so both ends must agree on them. The Reader refuses a byte that
// is not listed here, such as 5, as an unknown type.
enum TypeByte : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kDouble = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

constexpr std::uint8_t kEnvelopeSuccess = 0;
constexpr std::uint8_t kEnvelopeError = 1;

// Where a Writer puts its bytes: a buffer, or only a count of them.
class BufferSink
{
public:
    explicit BufferSink(ByteBuffer &out) : m_out(out) {}
    void put(std::uint8_t b) { m_out.push_back(b); }
    void put(const std::uint8_t *data, std::size_t n) { m_out.insert(m_out.end(), data, data + n); }

private:
    ByteBuffer &m_out;
};

class CountingSink
{
public:
    void put(std::uint8_t) { ++m_count; }
    void put(const std::uint8_t *, std::size_t n) { m_count += n; }
    std::size_t count() const { return m_count; }

private:
    std::size_t m_count = 0;
};

template<typename Sink>
class Writer
{
public:
    explicit Writer(Sink &sink) : m_sink(sink) {}

    void byte(std::uint8_t b) { m_sink.put(b); }

    // Writes the value's raw bytes, lowest byte first, whatever the machine's own order is. An
    // int32 of 300 gives 44, 1, 0, 0.
    template<typename T>
    void littleEndian(T value)
    {
        static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(raw, raw + sizeof(T));
        m_sink.put(raw, sizeof(T));
    }

    // The first byte holds the length itself up to 253; 254 and 255 announce a wider field. So 253
    // takes one byte, 254 becomes 254, 254, 0, and 65536 becomes 255, 0, 0, 1, 0.
    void size(std::size_t n)
    {
        if (n < 254) {
            byte(static_cast<std::uint8_t>(n));
        } else if (n <= std::numeric_limits<std::uint16_t>::max()) {
            byte(254);
            littleEndian(static_cast<std::uint16_t>(n));
        } else {
            byte(255);
            littleEndian(static_cast<std::uint32_t>(n));
        }
    }

    void string(const std::string &s)
    {
        size(s.size());
        m_sink.put(reinterpret_cast<const std::uint8_t *>(s.data()), s.size());
    }

    // The branch is chosen at compile time for each alternative of the variant. The two integer
    // types have separate type bytes, so a number comes back in the width it was sent with. The
    // last branch takes whatever the earlier ones do not name, so a new alternative needs its own
    // branch above it.
    void value(const EncodableValue &value)
    {
        std::visit(
            [this](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(kNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(v ? kTrue : kFalse);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    byte(kInt32);
                    littleEndian(v);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    byte(kInt64);
                    littleEndian(v);
                } else if constexpr (std::is_same_v<T, double>) {
                    byte(kDouble);
                    littleEndian(v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    byte(kString);
                    string(v);
                } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                    byte(kBytes);
                    size(v.size());
                    m_sink.put(v.data(), v.size());
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    byte(kList);
                    size(v.size());
                    for (const auto &item : v)
                        this->value(item);
                } else {
                    byte(kMap);
                    size(v.size());
                    // Each key carries a string type byte although keys have no other type; the
                    // Reader insists on it. A map from a to true becomes 13, 1, 7, 1, 97, 1.
                    for (const auto &[key, item] : v) {
                        byte(kString);
                        string(key);
                        this->value(item);
                    }
                }
            },
            value.variant());
    }

private:
    Sink &m_sink;
};

// Runs write(writer) twice: once to count the bytes, once into a buffer reserved to exactly that size,
// so a large message (a phone's whole listing) is never reallocated and briefly held twice.
template<typename Write>
ByteBuffer encodeExactly(const Write &write)
{
    // Both passes must produce the same bytes, so write may not change what it reads. The lambdas
    // take the writer as auto because the passes use different Writer types.
    CountingSink counter;
    Writer<CountingSink> counting(counter);
    write(counting);
    ByteBuffer out;
    out.reserve(counter.count());
    BufferSink sink(out);
    Writer<BufferSink> writer(sink);
    write(writer);
    return out;
}

// Reads from a bounded span; every read checks the bytes left first.
class Reader
{
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    // Cannot wrap below zero, because m_pos moves on only after a check that the bytes are there.
    std::size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }
    const std::string &error() const { return m_error; }
    bool failed() const { return !m_error.empty(); }

    // Keeps the first message, so in decodeReply a bad code is reported ahead of a bad message.
    // Returns false so that a read can record the error and give up in one statement.
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    bool byte(std::uint8_t &out)
    {
        if (remaining() < 1)
            return fail("unexpected end of message");
        out = m_data[m_pos++];
        return true;
    }

    template<typename T>
    bool littleEndian(T &out)
    {
        if (remaining() < sizeof(T))
            return fail("unexpected end of message");
        std::uint8_t raw[sizeof(T)];
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < sizeof(T); ++i)
                raw[sizeof(T) - 1 - i] = m_data[m_pos + i];
        } else {
            std::memcpy(raw, m_data + m_pos, sizeof(T));
        }
        std::memcpy(&out, raw, sizeof(T));
        m_pos += sizeof(T);
        return true;
    }

    // A length, checked against what is left: every element takes at least one byte,
    // so a count larger than the rest of the message is corrupt and nothing is allocated for it.
    bool size(std::size_t &out)
    {
        std::uint8_t first = 0;
        if (!byte(first))
            return false;
        if (first < 254) {
            out = first;
        } else if (first == 254) {
            std::uint16_t n = 0;
            if (!littleEndian(n))
                return false;
            out = n;
        } else {
            std::uint32_t n = 0;
            if (!littleEndian(n))
                return false;
            out = n;
        }
        // Later copies rely on this check: string() and the bytes case take n bytes without one of
        // their own. A prefix of 10 with 4 bytes left fails here.
        if (out > remaining())
            return fail("length field larger than the message");
        return true;
    }

    bool string(std::string &out)
    {
        std::size_t n = 0;
        if (!size(n))
            return false;
        out.assign(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return true;
    }

    // Reads one value at the current position, calling itself one level deeper for list and map
    // items. out is assigned only once the whole value has been read, so a failure leaves it as it
    // was. Callers start at depth 0, so with the limit of 64 a number inside 64 nested lists is
    // read and one inside 65 is refused.
    bool value(EncodableValue &out, int depth)
    {
        if (depth > StandardMethodCodec::kMaxDepth)
            return fail("values nested too deeply");
        std::uint8_t type = 0;
        if (!byte(type))
            return false;
        switch (type) {
        case kNull:
            out = EncodableValue();
            return true;
        case kTrue:
            out = true;
            return true;
        case kFalse:
            out = false;
            return true;
        case kInt32: {
            std::int32_t v = 0;
            if (!littleEndian(v))
                return false;
            out = v;
            return true;
        }
        case kInt64: {
            std::int64_t v = 0;
            if (!littleEndian(v))
                return false;
            out = v;
            return true;
        }
        case kDouble: {
            double v = 0;
            if (!littleEndian(v))
                return false;
            out = v;
            return true;
        }
        case kString: {
            std::string s;
            if (!string(s))
                return false;
            out = std::move(s);
            return true;
        }
        case kBytes: {
            std::size_t n = 0;
            if (!size(n))
                return false;
            out = EncodableBytes(m_data + m_pos, m_data + m_pos + n);
            m_pos += n;
            return true;
        }
        case kList: {
            std::size_t n = 0;
            if (!size(n))
                return false;
            EncodableList list;
            list.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                EncodableValue item;
                if (!value(item, depth + 1))
                    return false;
                list.push_back(std::move(item));
            }
            out = std::move(list);
            return true;
        }
        case kMap: {
            std::size_t n = 0;
            if (!size(n))
                return false;
            EncodableMap map;
            for (std::size_t i = 0; i < n; ++i) {
                std::uint8_t keyType = 0;
                if (!byte(keyType))
                    return false;
                if (keyType != kString)
                    return fail("map key is not a string");
                std::string key;
                if (!string(key))
                    return false;
                EncodableValue item;
                if (!value(item, depth + 1))
                    return false;
                // When a key occurs twice, the later item replaces the earlier one.
                map.insert_or_assign(std::move(key), std::move(item));
            }
            out = std::move(map);
            return true;
        }
        default:
            return fail("unknown type byte " + std::to_string(type));
        }
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::string m_error;
};

// A read error is reported ahead of leftover bytes, which are to be expected once reading has
// stopped early. Leftovers after a good read are an error too: decodeValue reads 0, 0 as null plus
// one trailing byte and refuses it.
template<typename T>
DecodeResult<T> finish(Reader &reader, T value)
{
    if (reader.failed())
        return DecodeError{reader.error()};
    if (!reader.atEnd())
        return DecodeError{"trailing bytes after the message"};
    return value;
}

} // namespace

ByteBuffer StandardMethodCodec::encodeValue(const EncodableValue &value)
{
    return encodeExactly([&](auto &writer) { writer.value(value); });
}

DecodeResult<EncodableValue> StandardMethodCodec::decodeValue(const std::uint8_t *data, std::size_t size)
{
    Reader reader(data, size);
    EncodableValue value;
    // The returned bool can be ignored, since finish() looks at the error kept in the reader.
    reader.value(value, 0);
    return finish(reader, std::move(value));
}

DecodeResult<EncodableValue> StandardMethodCodec::decodeValue(const ByteBuffer &bytes)
{
    return decodeValue(bytes.data(), bytes.size());
}

// Two values back to back with no count or separator: the method go with null arguments becomes 7,
// 2, 103, 111, 0.
ByteBuffer StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    return encodeExactly([&](auto &writer) {
        writer.value(EncodableValue(call.method));
        writer.value(call.arguments);
    });
}

// Reads the name as an ordinary value and then insists that it is a string. Both values are
// required, so an empty message or a name without arguments is a decode error.
DecodeResult<MethodCall> StandardMethodCodec::decodeMethodCall(const ByteBuffer &bytes)
{
    Reader reader(bytes.data(), bytes.size());
    EncodableValue name;
    MethodCall call;
    if (reader.value(name, 0)) {
        if (const auto *text = name.getIf<std::string>())
            call.method = *text;
        else
            reader.fail("method name is not a string");
    }
    if (!reader.failed())
        reader.value(call.arguments, 0);
    return finish(reader, std::move(call));
}

// Holds at least two bytes, 0 and 0 for a null value, which keeps it apart from the empty
// not-implemented reply.
ByteBuffer StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &value)
{
    return encodeExactly([&](auto &writer) {
        writer.byte(kEnvelopeSuccess);
        writer.value(value);
    });
}

// An absent message is written as null, so three values follow the kind byte either way. Code e
// with no message and null details gives 1, 7, 1, 101, 0, 0.
ByteBuffer StandardMethodCodec::encodeErrorEnvelope(const std::string &code, const std::optional<std::string> &message,
                                                    const EncodableValue &details)
{
    const EncodableValue codeValue(code);
    const EncodableValue messageValue = message ? EncodableValue(*message) : EncodableValue();
    return encodeExactly([&](auto &writer) {
        writer.byte(kEnvelopeError);
        writer.value(codeValue);
        writer.value(messageValue);
        writer.value(details);
    });
}

DecodeResult<ReplyEnvelope> StandardMethodCodec::decodeReply(const ByteBuffer &bytes)
{
    ReplyEnvelope reply;
    if (bytes.empty())
        return reply; // not implemented
    Reader reader(bytes.data(), bytes.size());
    std::uint8_t kind = 0;
    reader.byte(kind);
    if (kind == kEnvelopeSuccess) {
        reply.kind = ReplyEnvelope::Kind::Success;
        reader.value(reply.value, 0);
    } else if (kind == kEnvelopeError) {
        reply.kind = ReplyEnvelope::Kind::Error;
        EncodableValue code;
        EncodableValue message;
        // The type checks wait until all three values are read, so a truncated envelope is
        // reported as such and not as a wrong code or message.
        if (reader.value(code, 0) && reader.value(message, 0) && reader.value(reply.error.details, 0)) {
            if (const auto *text = code.getIf<std::string>())
                reply.error.code = *text;
            else
                reader.fail("error code is not a string");
            // A null message leaves the optional empty, while an empty string is kept as a
            // message.
            if (const auto *text = message.getIf<std::string>())
                reply.error.message = *text;
            else if (!message.isNull())
                reader.fail("error message is neither a string nor null");
        }
    } else {
        reader.fail("unknown reply envelope " + std::to_string(kind));
    }
    return finish(reader, std::move(reply));
}

} // namespace tarvane::engine
