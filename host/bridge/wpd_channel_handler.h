#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/bridge/copy_turns.h"
#include "host/bridge/reply_queue.h"
#include "host/bridge/wpd_operations_table.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

class QObject;

namespace tarvane::host {

// The host's end of the device bridge: answers "tarvane/wpd" requests by running each device operation on a
// worker thread of its own (copies take turns, see CopyTurns), and sends replies and progress events on "tarvane/wpd_events" from the main thread.
//
// Workers hand their results back through the ReplyQueue and wake the window with kWpdReplyMessage; the window,
// which owns this handler, calls DrainReplies. Once the handler is destroyed, late results are dropped.
class WpdChannelHandler
{
public:
    WpdChannelHandler(engine::BinaryMessenger &messenger, QObject *window, WpdOperations operations = RealWpdOperations(),
                      WorkerLauncher launchWorker = LaunchDetachedThread);
    ~WpdChannelHandler();
    WpdChannelHandler(const WpdChannelHandler &) = delete;
    WpdChannelHandler &operator=(const WpdChannelHandler &) = delete;

    void HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

    // Main thread, from the window's kWpdReplyMessage: sends every reply and event that workers queued.
    void DrainReplies();

private:
    using Reply = std::shared_ptr<engine::MethodResult>;
    // Runs on the worker thread; returns what the main thread does with the result.
    using Task = std::function<Continuation()>;

    void RunOnWorker(const std::string &method, const Reply &reply, Task task);
    void SendProgress(const std::string &objectId, std::int64_t bytes, std::int64_t total);
    void SendSlice(const std::string &stream, protocol::WpdListingSlice slice);
    void ListingEnded(const std::string &stream);

    engine::MethodChannel m_methodChannel;
    std::shared_ptr<WindowHandle> m_window;
    std::shared_ptr<ReplyQueue> m_queue;
    engine::EventChannel m_eventChannel;
    std::unique_ptr<engine::EventSink> m_sink;
    std::shared_ptr<std::atomic_bool> m_cancelFlag;
    // The streamed listings under way, by name, each with the flag that stops it.
    std::map<std::string, std::shared_ptr<std::atomic_bool>> m_listingStops;
    std::shared_ptr<CopyTurns> m_copyTurns = std::make_shared<CopyTurns>();
    WpdOperations m_operations;
    WorkerLauncher m_launchWorker;
};

} // namespace tarvane::host
