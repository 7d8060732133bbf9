#include "host/bridge/wpd_channel_handler.h"

#include "protocol/bridge_protocol.h"

#include <exception>
#include <system_error>

namespace tarvane::host {

namespace method = protocol::method;
using engine::EncodableValue;
using protocol::GetStringArgument;

namespace {

std::string str(std::string_view text)
{
    return std::string(text);
}

// Answers with the bad-arguments error through the result object itself, so callers use it before
// moving that object into the shared reply; after the move their pointer is null.
void rejectArguments(engine::MethodResult &result, std::string_view message)
{
    result.error(str(protocol::error_code::kBadArgs), str(message));
}

} // namespace

WpdChannelHandler::WpdChannelHandler(engine::BinaryMessenger &messenger, QObject *window, WpdOperations operations,
                                     WorkerLauncher launchWorker)
    : m_methodChannel(messenger, str(protocol::kMethodChannel))
    , m_window(std::make_shared<WindowHandle>(window))
    , m_queue(std::make_shared<ReplyQueue>())
    , m_eventChannel(messenger, str(protocol::kEventChannel))
    , m_cancelFlag(std::make_shared<std::atomic_bool>(false))
    , m_operations(std::move(operations))
    , m_launchWorker(std::move(launchWorker))
{
    m_methodChannel.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
        HandleMethodCall(call, std::move(result));
    });
    m_eventChannel.setStreamHandler(engine::StreamHandler{
        .onListen = [this](const EncodableValue &, std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::ErrorEnvelope> {
            // A new subscription replaces the sink of the one before it; returning no error
            // envelope accepts it.
            m_sink = std::move(sink);
            return std::nullopt;
        },
        .onCancel = [this](const EncodableValue &) -> std::optional<engine::ErrorEnvelope> {
            m_sink.reset();
            return std::nullopt;
        },
    });
}

WpdChannelHandler::~WpdChannelHandler()
{
    m_methodChannel.setMethodCallHandler(nullptr);
    m_eventChannel.setStreamHandler(std::nullopt);
    // Workers still running keep the queue alive but can no longer wake anyone: their results are dropped.
    m_window->close();
    // A copy under way has no one left to take it: it stops at its next chunk and removes its staging file.
    m_cancelFlag->store(true);
    // A listing under way has no one left to stream to.
    for (const auto &[stream, stop] : m_listingStops)
        stop->store(true);
}

// Must run on the main thread, since the continuations use m_sink without a lock. They run in the
// order queued, so progress queued during a copy goes out before that copy's reply.
void WpdChannelHandler::DrainReplies()
{
    m_queue->drain();
}

void WpdChannelHandler::HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    const std::string &name = call.method;
    const EncodableValue &arguments = call.arguments;

    if (name == method::kListDevices) {
        const Reply reply = std::move(result);
        RunOnWorker(name, reply, [reply, list = m_operations.listDevices]() -> Continuation {
            std::string error;
            auto devices = list(error);
            return [reply, devices = std::move(devices), error = std::move(error)] {
                if (error.empty())
                    reply->success(protocol::deviceList(devices));
                else
                    reply->error(str(protocol::error_code::kWpdError), error);
            };
        });
    } else if (name == method::kScanMedia) {
        std::string id = GetStringArgument(arguments, protocol::arg::kId);
        if (id.empty())
            return rejectArguments(*result, protocol::bad_args::kScanMedia);
        const bool top = GetStringArgument(arguments, protocol::arg::kDepth) == protocol::arg::kDepthTop;
        auto scan = top && m_operations.scanTopOfMedia ? m_operations.scanTopOfMedia : m_operations.scanMedia;
        const Reply reply = std::move(result);
        RunOnWorker(name, reply, [reply, id = std::move(id), scan = std::move(scan)]() -> Continuation {
            return [reply, report = scan(id)] { reply->success(protocol::scanSummaryMap(report)); };
        });
    } else if (name == method::kEnumerateMedia) {
        std::string id = GetStringArgument(arguments, protocol::arg::kId);
        if (id.empty())
            return rejectArguments(*result, protocol::bad_args::kEnumerateMedia);
        std::string stream = GetStringArgument(arguments, protocol::arg::kStream);
        const Reply reply = std::move(result);
        std::function<protocol::WpdMediaListing()> list;
        if (!stream.empty() && m_operations.enumerateMediaStreaming) {
            // Each slice goes out from the main thread, in order, before the reply (which is queued after them).
            wpd::WpdSliceSink sink = [queue = m_queue, window = m_window, stream, self = this](protocol::WpdListingSlice slice) {
                auto shared = std::make_shared<protocol::WpdListingSlice>(std::move(slice));
                // The handler pointer is only followed inside DrainReplies, which only the handler's owner calls.
                PostToMainThread(queue, window, [self, stream, shared] { self->SendSlice(stream, std::move(*shared)); });
            };
            // A listing of the same name still under way is one the application let go.
            auto stop = std::make_shared<std::atomic_bool>(false);
            if (const auto running = m_listingStops.find(stream); running != m_listingStops.end())
                running->second->store(true);
            m_listingStops[stream] = stop;
            list = [id, enumerate = m_operations.enumerateMediaStreaming, sink = std::move(sink), stop] {
                return enumerate(id, sink, *stop);
            };
        } else {
            list = [id, enumerate = m_operations.enumerateMedia] { return enumerate(id); };
        }
        RunOnWorker(name, reply, [reply, list = std::move(list), stream, self = this]() -> Continuation {
            return [reply, listing = list(), stream, self]() mutable {
                // Followed only inside DrainReplies, which only the handler's owner calls.
                if (!stream.empty())
                    self->ListingEnded(stream);
                if (listing.error.empty())
                    reply->success(protocol::mediaListingMap(std::move(listing)));
                else
                    reply->error(str(protocol::error_code::kWpdError), listing.error,
                                 protocol::listingErrorDetails(listing));
            };
        });
    } else if (name == method::kCopyObject) {
        std::string id = GetStringArgument(arguments, protocol::arg::kId);
        std::string objectId = GetStringArgument(arguments, protocol::arg::kObjectId);
        std::string tempPath = GetStringArgument(arguments, protocol::arg::kTempPath);
        if (id.empty() || objectId.empty() || tempPath.empty())
            return rejectArguments(*result, protocol::bad_args::kCopyObject);
        // Only an accepted copy clears a pending cancel, so a cancel never outlives into a later copy.
        m_cancelFlag->store(false);
        const Reply reply = std::move(result);
        wpd::WpdProgressCallback progress = [queue = m_queue, window = m_window, objectId, self = this](
                                                std::int64_t bytes, std::int64_t total) {
            // The handler pointer is only followed inside DrainReplies, which only the handler's owner calls.
            PostToMainThread(queue, window, [self, objectId, bytes, total] { self->SendProgress(objectId, bytes, total); });
        };
        RunOnWorker(name, reply,
                    [reply, id = std::move(id), objectId, tempPath = std::move(tempPath), progress = std::move(progress),
                     cancelFlag = m_cancelFlag, copy = m_operations.copyObject,
                     ticket = m_copyTurns->draw()]() -> Continuation {
                        ticket->wait();
                        // The turn ends when the device is done with this copy, so the next one reads while
                        // this one's staging file is flushed to the disk.
                        protocol::WpdCopyResult outcome =
                            copy(id, objectId, tempPath, progress, *cancelFlag, [&ticket] { ticket->done(); });
                        ticket->done();
                        return [reply, outcome = std::move(outcome)] { reply->success(protocol::transferOutcomeMap(outcome)); };
                    });
    } else if (name == method::kCanDelete) {
        const Reply reply = std::move(result);
        RunOnWorker(name, reply,
                    [reply, id = GetStringArgument(arguments, protocol::arg::kId),
                     objectId = GetStringArgument(arguments, protocol::arg::kObjectId),
                     canDelete = m_operations.canDelete]() -> Continuation {
                        return [reply, answer = canDelete(id, objectId)] {
                            if (answer < 0)
                                reply->success(EncodableValue());
                            else
                                reply->success(EncodableValue(answer == 1));
                        };
                    });
    } else if (name == method::kDeleteObject) {
        const Reply reply = std::move(result);
        RunOnWorker(name, reply,
                    [reply, id = GetStringArgument(arguments, protocol::arg::kId),
                     objectId = GetStringArgument(arguments, protocol::arg::kObjectId),
                     objectStamp = GetStringArgument(arguments, protocol::arg::kObjectStamp),
                     remove = m_operations.deleteObject]() -> Continuation {
                        return [reply, outcome = remove(id, objectId, objectStamp)] {
                            reply->success(protocol::transferOutcomeMap(outcome));
                        };
                    });
    } else if (name == method::kReleaseDevice) {
        std::string id = GetStringArgument(arguments, protocol::arg::kId);
        if (id.empty())
            return rejectArguments(*result, protocol::bad_args::kReleaseDevice);
        const Reply reply = std::move(result);
        RunOnWorker(name, reply, [reply, id = std::move(id), release = m_operations.releaseDevice]() -> Continuation {
            return [reply, outcome = release(id)] { reply->success(protocol::releaseOutcomeMap(outcome)); };
        });
    } else if (name == method::kGetPreview) {
        std::string id = GetStringArgument(arguments, protocol::arg::kId);
        std::string objectId = GetStringArgument(arguments, protocol::arg::kObjectId);
        if (id.empty() || objectId.empty())
            return rejectArguments(*result, protocol::bad_args::kGetPreview);
        // Not in the copies' line: a preview is small, and a device that serves one request at a time
        // (libgphoto2's) takes turns inside the device layer.
        const Reply reply = std::move(result);
        RunOnWorker(name, reply,
                    [reply, id = std::move(id), objectId = std::move(objectId), preview = m_operations.getPreview]() -> Continuation {
                        return [reply, outcome = preview(id, objectId)]() mutable {
                            reply->success(protocol::previewMap(std::move(outcome)));
                        };
                    });
    } else if (name == method::kCancel) {
        if (const std::string stream = GetStringArgument(arguments, protocol::arg::kStream); !stream.empty()) {
            if (const auto running = m_listingStops.find(stream); running != m_listingStops.end())
                running->second->store(true);
        } else {
            m_cancelFlag->store(true);
        }
        result->success(EncodableValue());
    } else {
        result->notImplemented();
    }
}

// Runs the task on a worker and queues the continuation it returns, or one that reports the
// exception. The body captures shared pointers and copies instead of this, so it can outlive the
// handler.
void WpdChannelHandler::RunOnWorker(const std::string &method, const Reply &reply, Task task)
{
    auto body = [queue = m_queue, window = m_window, reply, method, task = std::move(task)] {
        Continuation continuation;
        try {
            continuation = task();
        } catch (const std::exception &failure) {
            // A device operation reports failures in its record; anything thrown still gets an answer.
            continuation = [reply, text = method + " failed: " + failure.what()] {
                reply->error(str(protocol::error_code::kWpdError), text);
            };
        }
        PostToMainThread(queue, window, std::move(continuation));
    };
    try {
        m_launchWorker(std::move(body));
    } catch (const std::system_error &failure) {
        // No worker exists to deliver this answer, so it is sent directly from the calling thread.
        // The reply is still usable because the body took its own copy of the pointer.
        reply->error(str(protocol::error_code::kThreadError),
                     "Could not start a worker thread for " + method + ": " + failure.what());
    }
}

void WpdChannelHandler::ListingEnded(const std::string &stream)
{
    m_listingStops.erase(stream);
}

void WpdChannelHandler::SendSlice(const std::string &stream, protocol::WpdListingSlice slice)
{
    // Without a listener the slice is lost; the reply's "streamed" count tells the application so.
    if (m_sink)
        m_sink->success(protocol::listingSliceEventMap(stream, std::move(slice)));
}

void WpdChannelHandler::SendProgress(const std::string &objectId, std::int64_t bytes, std::int64_t total)
{
    // The sink is looked up now, not when the progress was measured: events of a cancelled subscription are dropped.
    if (m_sink)
        m_sink->success(protocol::progressEventMap(objectId, bytes, total));
}

} // namespace tarvane::host
