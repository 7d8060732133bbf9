#pragma once

#include "encodable_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvane::engine {

using ByteBuffer = std::vector<std::uint8_t>;

// Why bytes could not be decoded; decoding never throws for malformed input.
struct DecodeError {
    std::string message;
};

template<typename T>
class DecodeResult
{
public:
    DecodeResult(T value) : m_value(std::move(value)) {}
    DecodeResult(DecodeError error) : m_error(std::move(error)) {}

    [[nodiscard]] bool ok() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const std::string &error() const { return m_error.message; }

private:
    std::optional<T> m_value;
    DecodeError m_error;
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// An error envelope: code, message (may be absent) and details (any value).
struct ErrorEnvelope {
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;
};

// What a reply holds: a success value, an error, or nothing (the method is not implemented).
struct ReplyEnvelope {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    EncodableValue value;
    ErrorEnvelope error;
};

// The bridge's binary encoding.
//
// A value is a type byte followed by its payload: integers and doubles little-endian,
// strings, bytes, lists and maps prefixed by their length (one byte below 254, else 254 + uint16 or 255 + uint32).
// A method call is the method name followed by the arguments. A reply is empty (not implemented),
// 0x00 + value (success) or 0x01 + code + message + details (error).
class StandardMethodCodec
{
public:
    // Deeper nesting than this is refused, so hostile bytes cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    static ByteBuffer encodeValue(const EncodableValue &value);
    [[nodiscard]] static DecodeResult<EncodableValue> decodeValue(const std::uint8_t *data, std::size_t size);
    [[nodiscard]] static DecodeResult<EncodableValue> decodeValue(const ByteBuffer &bytes);

    static ByteBuffer encodeMethodCall(const MethodCall &call);
    [[nodiscard]] static DecodeResult<MethodCall> decodeMethodCall(const ByteBuffer &bytes);

    static ByteBuffer encodeSuccessEnvelope(const EncodableValue &value);
    static ByteBuffer encodeErrorEnvelope(const std::string &code, const std::optional<std::string> &message,
                                          const EncodableValue &details);
    // The not-implemented reply is the empty message.
    static ByteBuffer encodeNotImplemented() { return {}; }
    [[nodiscard]] static DecodeResult<ReplyEnvelope> decodeReply(const ByteBuffer &bytes);
};

} // namespace tarvane::engine
