#pragma once

#include "encodable_value.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace tarvane::engine {

// The other end answered with an error envelope (or with bytes that could not be read).
class BridgeError : public std::runtime_error
{
public:
    BridgeError(std::string code, std::optional<std::string> message, EncodableValue details)
        : std::runtime_error(message ? code + ": " + *message : code)
        , m_code(std::move(code))
        , m_message(std::move(message))
        , m_details(std::move(details))
    {
    }

    const std::string &code() const { return m_code; }
    const std::optional<std::string> &message() const { return m_message; }
    const EncodableValue &details() const { return m_details; }

private:
    std::string m_code;
    std::optional<std::string> m_message;
    EncodableValue m_details;
};

// The other end has no implementation for the method (it answered with the empty reply).
class MissingImplementationError : public std::runtime_error
{
public:
    MissingImplementationError(const std::string &method, const std::string &channel)
        : std::runtime_error("No implementation found for method " + method + " on channel " + channel)
    {
    }
};

} // namespace tarvane::engine
