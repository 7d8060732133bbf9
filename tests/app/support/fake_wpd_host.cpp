#include "tests/app/support/fake_wpd_host.h"

#include "protocol/bridge_protocol.h"

namespace tarvane::test {

using engine::EncodableValue;
namespace method = protocol::method;

FakeWpdHost::FakeWpdHost(engine::BinaryMessenger &hostEnd)
    : m_methods(hostEnd, std::string(protocol::kMethodChannel))
    , m_events(hostEnd, std::string(protocol::kEventChannel))
{
    setDevices({});
    setScan({});
    setMedia({});
    answer(method::kCanDelete, Answer::absent());
    answer(method::kCopyObject, Answer::with(protocol::transferOutcomeMap({})));
    answer(method::kDeleteObject, Answer::with(protocol::transferOutcomeMap({})));
    answer(method::kCancel, Answer::absent());

    m_methods.setMethodCallHandler(
        [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) { dispatch(call, std::move(result)); });
    m_events.setStreamHandler(engine::StreamHandler{
        [this](const EncodableValue &, std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::ErrorEnvelope> {
            ++m_listens;
            m_sink = std::move(sink);
            return std::nullopt;
        },
        [this](const EncodableValue &) -> std::optional<engine::ErrorEnvelope> {
            ++m_cancels;
            m_sink.reset();
            return std::nullopt;
        }});
}

FakeWpdHost::~FakeWpdHost()
{
    // Nothing may reach this object once it is gone.
    m_methods.setMethodCallHandler(nullptr);
    m_events.setStreamHandler(std::nullopt);
}

void FakeWpdHost::answer(std::string_view method, Answer answer)
{
    m_handlers.erase(std::string(method));
    m_answers.insert_or_assign(std::string(method), std::move(answer));
}

void FakeWpdHost::handle(std::string_view method, Handler handler)
{
    m_handlers.insert_or_assign(std::string(method), std::move(handler));
}

void FakeWpdHost::setDevices(const std::vector<protocol::WpdDeviceEntry> &devices)
{
    answer(method::kListDevices, Answer::with(protocol::deviceList(devices)));
}

void FakeWpdHost::setScan(const protocol::WpdScanReport &report)
{
    answer(method::kScanMedia, Answer::with(protocol::scanSummaryMap(report)));
}

void FakeWpdHost::setMedia(const std::vector<protocol::WpdMediaObject> &objects)
{
    answer(method::kEnumerateMedia, Answer::with(protocol::mediaItemList(objects)));
}

int FakeWpdHost::callCount(std::string_view method) const
{
    int count = 0;
    for (const auto &call : m_calls)
        count += call.method == method ? 1 : 0;
    return count;
}

void FakeWpdHost::sendEvent(const EncodableValue &event)
{
    if (m_sink)
        m_sink->success(event);
}

protocol::WpdDeviceEntry FakeWpdHost::iPhone(std::string id, std::string name)
{
    return {.id = std::move(id), .friendlyName = std::move(name), .manufacturer = "Apple Inc.", .model = "iPhone", .isApple = true};
}

void FakeWpdHost::dispatch(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    m_calls.push_back(call);
    if (const auto handler = m_handlers.find(call.method); handler != m_handlers.end()) {
        // A copy, so a handler may replace itself while it runs.
        const Handler current = handler->second;
        current(call, std::move(result));
        return;
    }
    const auto scripted = m_answers.find(call.method);
    if (scripted == m_answers.end()) {
        result->notImplemented();
        return;
    }
    const Answer &answer = scripted->second;
    switch (answer.kind) {
    case Answer::Kind::Value:
        result->success(answer.value);
        break;
    case Answer::Kind::Error:
        result->error(answer.code, answer.message, answer.details);
        break;
    case Answer::Kind::NotImplemented:
        result->notImplemented();
        break;
    }
}

} // namespace tarvane::test
