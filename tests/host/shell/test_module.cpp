// A small application module for the host's tests. Its arguments choose what it does:
//   --fill        builds a view at once (so the engine renders a first frame)
//   --fail        reports that it cannot start
//   --ask-host    asks the host "cancel" and "canDelete" over the bridge and records the answers
// test_module_report() returns what it recorded, for the test that loaded it.
#include "engine/app_context.h"
#include "engine/method_channel.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>

namespace {

std::string report;

bool has(const tarvane::engine::AppContext &context, const char *option)
{
    return std::find(context.arguments.begin(), context.arguments.end(), option) != context.arguments.end();
}

QCoro::Task<> askHost(std::shared_ptr<tarvane::engine::MethodChannel> channel)
{
    using tarvane::engine::toDebugString;
    // Names and arguments are built before the waits: g++ 12 cannot keep string literals alive across co_await.
    const std::string cancelName = "cancel";
    const std::string canDeleteName = "canDelete";
    tarvane::engine::EncodableMap arguments;
    arguments.emplace(std::string("id"), std::string("d"));
    arguments.emplace(std::string("objectId"), std::string("o"));

    const auto cancel = co_await channel->invokeMethod(cancelName);
    report += "cancel=" + toDebugString(cancel) + ";";
    const auto canDelete = co_await channel->invokeMethod(canDeleteName, std::move(arguments));
    report += "canDelete=" + toDebugString(canDelete) + ";";
}

} // namespace

extern "C" __attribute__((visibility("default"))) const char *test_module_report()
{
    return report.c_str();
}

TARVANE_APP_ENTRY(const tarvane::engine::AppContext &context)
{
    report = "started with " + std::to_string(context.arguments.size()) + " arguments;";
    if (has(context, "--fail"))
        return 3;
    if (has(context, "--fill")) {
        auto *layout = new QVBoxLayout(context.view);
        layout->addWidget(new QLabel(QStringLiteral("test module"), context.view));
    }
    if (has(context, "--ask-host"))
        askHost(std::make_shared<tarvane::engine::MethodChannel>(*context.messenger, "tarvane/wpd"));
    return 0;
}
