#pragma once

#include "binary_messenger.h"
#include "bridge_error.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvane::engine {

// The reply handle a host-side handler receives: answer once with success, error or not-implemented.
// Move-only; turn it into shared ownership (std::shared_ptr) when several holders need it.
class MethodResult
{
public:
    explicit MethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;
    MethodResult(MethodResult &&) = default;
    MethodResult &operator=(MethodResult &&) = default;

    void success(const EncodableValue &value = {});
    void error(const std::string &code, const std::optional<std::string> &message = std::nullopt,
               const EncodableValue &details = {});
    void notImplemented();

private:
    void answer(ByteBuffer bytes);
    BinaryReply m_reply;
};

using MethodCallHandler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;

// A named request/reply channel. The host registers a handler; the application invokes methods.
class MethodChannel
{
public:
    MethodChannel(BinaryMessenger &messenger, std::string name);

    const std::string &name() const { return m_name; }

    // Host side: an empty handler unregisters, so no further call reaches the old one.
    void setMethodCallHandler(MethodCallHandler handler);

    // Application side: the reply value; throws BridgeError for an error reply (or unreadable bytes)
    // and MissingImplementationError for the empty reply.
    QCoro::Task<EncodableValue> invokeMethod(std::string method, EncodableValue arguments = {});

private:
    BinaryMessenger &m_messenger;
    std::string m_name;
};

} // namespace tarvane::engine
