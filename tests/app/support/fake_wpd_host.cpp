/*
 * Plays the phone's side of the channels for tests: it records each method call and replies from
 * what the test scripted. A call arrives in dispatch(), where a handler takes precedence over a
 * fixed answer. serveDevice() installs handlers that copy and delete stored objects; a copy runs
 * as a chain of timer steps, with a progress event per chunk and one reply at the end. The copies
 * share a cancel flag, which is looked at between steps, so the event loop must run for a copy to
 * advance or be cancelled. Events sent while nobody listens are dropped.
 */
#include "tests/app/support/fake_wpd_host.h"

#include "protocol/bridge_protocol.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTimer>

#include <algorithm>

namespace tarvane::test {

using engine::EncodableValue;
namespace method = protocol::method;

// The default answers describe a host without devices or media and are set before the channels are
// connected, so the first call already finds them. A method that is neither scripted nor handled
// gets "not implemented".
FakeWpdHost::FakeWpdHost(engine::BinaryMessenger &hostEnd)
    : m_methods(hostEnd, std::string(protocol::kMethodChannel))
    , m_events(hostEnd, std::string(protocol::kEventChannel))
    , m_deviceEvents(hostEnd, std::string(protocol::kDeviceEventChannel))
{
    setDevices({});
    setScan({});
    setMedia({});
    answer(method::kCanDelete, Answer::absent());
    answer(method::kCopyObject, Answer::with(protocol::transferOutcomeMap({})));
    answer(method::kDeleteObject, Answer::with(protocol::transferOutcomeMap({})));
    answer(method::kCancel, Answer::absent());
    answer(method::kReleaseDevice, Answer::with(protocol::releaseOutcomeMap({})));

    m_methods.setMethodCallHandler(
        [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) { dispatch(call, std::move(result)); });
    // The sink is kept from listen to cancel, and its presence is what tells the send functions
    // that someone listens. Both calls are counted.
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
    m_deviceEvents.setStreamHandler(engine::StreamHandler{
        [this](const EncodableValue &, std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::ErrorEnvelope> {
            m_deviceSink = std::move(sink);
            return std::nullopt;
        },
        [this](const EncodableValue &) -> std::optional<engine::ErrorEnvelope> {
            m_deviceSink.reset();
            return std::nullopt;
        }});
}

FakeWpdHost::~FakeWpdHost()
{
    // Nothing may reach this object once it is gone.
    m_methods.setMethodCallHandler(nullptr);
    m_events.setStreamHandler(std::nullopt);
    m_deviceEvents.setStreamHandler(std::nullopt);
}

// Without a listener the event is lost and not stored for later, so a test has to announce after
// the app has subscribed.
void FakeWpdHost::announce(const protocol::HotplugEvent &event)
{
    if (m_deviceSink)
        m_deviceSink->success(protocol::hotplugEventMap(event));
}

void FakeWpdHost::announceMonitor(std::string_view source)
{
    if (m_deviceSink)
        m_deviceSink->success(protocol::monitorEventMap(source));
}

// Handlers are looked up first, so an old one would hide the new answer if it were not erased. The
// last script for a method thus wins: an answer for copyObject given after serveDevice() replaces
// the simulated copy.
void FakeWpdHost::answer(std::string_view method, Answer answer)
{
    m_handlers.erase(std::string(method));
    m_answers.insert_or_assign(std::string(method), std::move(answer));
}

// A fixed answer for the same method stays stored but is not used as long as the handler is there.
void FakeWpdHost::handle(std::string_view method, Handler handler)
{
    m_handlers.insert_or_assign(std::string(method), std::move(handler));
}

// Goes through answer(), so it also ends a scripted listing error or a handler for the same
// method.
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
    answer(method::kEnumerateMedia, Answer::with(protocol::mediaListingMap({.items = objects})));
}

// Sets the same answer as setMedia(), so the later of the two counts. This one takes the whole
// listing, where setMedia() fills in only the items.
void FakeWpdHost::setListing(protocol::WpdMediaListing listing)
{
    answer(method::kEnumerateMedia, Answer::with(protocol::mediaListingMap(std::move(listing))));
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

// The call is recorded before it is answered, so a handler that counts calls sees its own, and
// calls that end in an error count too.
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

// The ids come in call order, and an object asked for twice appears twice.
std::vector<std::string> FakeWpdHost::objectIdsOf(std::string_view method) const
{
    std::vector<std::string> ids;
    for (const auto &call : m_calls) {
        if (call.method == method)
            ids.push_back(protocol::GetStringArgument(call.arguments, protocol::arg::kObjectId));
    }
    return ids;
}

// An unknown id is ignored. Changed after a copy, the stamp no longer matches the one in the
// copy's reply, and a deletion that passes the old one is refused.
void FakeWpdHost::changeStamp(std::string_view objectId, std::string stamp)
{
    if (const auto object = m_objects.find(objectId); object != m_objects.end())
        object->second.stamp = std::move(stamp);
}

namespace {

// An object without a stamp of its own gets one from its id, "stamp-o1" for "o1". Copying and
// deleting both ask here, so they agree until a test changes the stamp.
std::string stampOf(const std::string &objectId, const FakeWpdHost::StoredObject &object)
{
    return object.stamp.value_or("stamp-" + objectId);
}

engine::EncodableValue outcome(std::int32_t status, std::string error = {}, std::int64_t bytesWritten = 0, std::int32_t hresult = 0)
{
    return protocol::transferOutcomeMap({.status = status, .bytesWritten = bytesWritten, .hresult = hresult, .error = std::move(error)});
}

} // namespace

// One copy in progress: where it writes, how far it got, and the reply still owed.
struct FakeWpdHost::CopyJob {
    // Each way out of the copy must use this exactly once, or the caller waits for good.
    std::unique_ptr<engine::MethodResult> result;
    std::string objectId;
    QString tempPath;
    // A copy taken at the start, so changeStamp() or another serveDevice() does not affect a copy
    // under way.
    StoredObject object;
    // Also the offset of the next byte to write; it does not exceed the object's size.
    std::size_t written = 0;
};

// Replaces the stored objects and the device list. The scan and the media listing are not derived
// from the objects, so a test sets them itself to match.
void FakeWpdHost::serveDevice(protocol::WpdDeviceEntry device, std::map<std::string, StoredObject, std::less<>> objects,
                              std::size_t chunkSize)
{
    setDevices({std::move(device)});
    m_objects = std::move(objects);
    // A chunk of 0 bytes would never advance a copy, which would then reschedule itself without
    // end.
    m_chunkSize = std::max<std::size_t>(chunkSize, 1);
    // Only sets the flag and answers at once. The copy notices it in its next step, so its own
    // reply comes after this one.
    handle(method::kCancel, [this](const engine::MethodCall &, std::unique_ptr<engine::MethodResult> result) {
        m_cancelFlag = true;
        result->success();
    });
    handle(method::kCopyObject, [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
        startCopy(call, std::move(result));
    });
    handle(method::kCanDelete, [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
        // An unknown object and one without a scripted value get an empty reply, which differs
        // from an explicit true or false.
        const auto object = m_objects.find(protocol::GetStringArgument(call.arguments, protocol::arg::kObjectId));
        if (object == m_objects.end() || !object->second.canDelete)
            result->success();
        else
            result->success(*object->second.canDelete);
    });
    handle(method::kDeleteObject, [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
        deleteStored(call, std::move(result));
    });
}

void FakeWpdHost::startCopy(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    const std::string objectId = protocol::GetStringArgument(call.arguments, protocol::arg::kObjectId);
    const std::string tempPath = protocol::GetStringArgument(call.arguments, protocol::arg::kTempPath);
    // Missing arguments are an error of the call itself. The failures below are successful replies
    // that carry a failed status.
    if (protocol::GetStringArgument(call.arguments, protocol::arg::kId).empty() || objectId.empty() || tempPath.empty()) {
        result->error(std::string(protocol::error_code::kBadArgs), std::string(protocol::bad_args::kCopyObject));
        return;
    }
    // A cancel applies to the copy under way. Left set, it would end each later copy in its first
    // step.
    m_cancelFlag = false;
    const auto object = m_objects.find(objectId);
    if (object == m_objects.end()) {
        result->success(outcome(protocol::kTransferError, "object not found"));
        return;
    }
    // This and the cancelled case below reply before a staging file is created, so nothing is left
    // at the temp path.
    if (object->second.copyError) {
        result->success(outcome(protocol::kTransferError, *object->second.copyError));
        return;
    }
    if (object->second.copyCancelled) {
        result->success(outcome(protocol::kTransferCancelled));
        return;
    }
    if (object->second.holdCopy) {
        // Cleared before the call is put aside, because the release sends it through here again
        // and would otherwise hold it a second time.
        object->second.holdCopy = false;
        m_heldCopies.emplace_back(call, std::move(result));
        return;
    }
    // Shared by the timer steps, so the job and the reply it owes live until the last step is
    // through.
    auto job = std::make_shared<CopyJob>(CopyJob{std::move(result), objectId, QString::fromStdString(tempPath), object->second});
    QFile file(job->tempPath);
    // Creates the file or empties a leftover one, because the steps only append. An object without
    // bytes gets its empty file this way too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        job->result->success(outcome(protocol::kTransferError, "cannot create the staging file"));
        return;
    }
    file.close();
    // Going through the event loop lets a cancel arrive between steps. Tied to the context object,
    // a pending step is dropped when that object is destroyed.
    QTimer::singleShot(0, &m_jobContext, [this, job] { continueCopy(job); });
}

// Each held call starts from the beginning, which also clears the cancel flag: a cancel that came
// while it was held does not stop it here.
void FakeWpdHost::releaseHeldCopies()
{
    // The list is moved out first because startCopy() may hold a call again and append to the
    // member while this loop runs.
    auto held = std::move(m_heldCopies);
    m_heldCopies.clear();
    for (auto &[call, result] : held)
        startCopy(call, std::move(result));
}

void FakeWpdHost::continueCopy(std::shared_ptr<CopyJob> job)
{
    const std::string &bytes = job->object.bytes;
    const auto total = static_cast<std::int64_t>(bytes.size());
    // Checked before writing. The last chunk and the final reply belong to the same step, so a
    // cancel after it comes too late.
    if (m_cancelFlag) {
        QFile::remove(job->tempPath);
        job->result->success(outcome(protocol::kTransferCancelled));
        return;
    }
    // With 11 bytes and a chunk size of 4 the steps write 4, 4 and 3. An empty object takes one
    // step that writes nothing and reports 0 of 0.
    const std::size_t chunk = std::min(m_chunkSize, bytes.size() - job->written);
    QFile file(job->tempPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        job->result->success(outcome(protocol::kTransferError, "cannot write the staging file"));
        return;
    }
    file.write(bytes.data() + job->written, static_cast<qint64>(chunk));
    file.close();
    job->written += chunk;
    sendEvent(protocol::progressEventMap(job->objectId, static_cast<std::int64_t>(job->written), total));
    // Comes after the progress event, so the app has seen the copy advance before the phone
    // vanishes. The device list is emptied before the reply, so a search made in response finds
    // nothing.
    if (job->object.disconnectDuringCopy) {
        QFile::remove(job->tempPath);
        setDevices({});
        job->result->success(outcome(protocol::kTransferError, "device not connected", 0, static_cast<std::int32_t>(0x8007048F)));
        return;
    }
    if (job->written < bytes.size()) {
        QTimer::singleShot(0, &m_jobContext, [this, job] { continueCopy(job); });
        return;
    }
    // A scripted count takes the place of the true one, which lets a test have the host report a
    // size that does not match the file.
    engine::EncodableValue reply = outcome(protocol::kTransferOk, {}, job->object.reportedBytesWritten.value_or(total));
    auto &map = std::get<engine::EncodableMap>(reply);
    if (job->object.omitBytesWritten)
        map.erase(std::string(protocol::key::kBytesWritten));
    // As the real host does: the digest of exactly the bytes it wrote.
    const std::string digest = job->object.reportedSha256.value_or(
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString());
    // A computed digest is never empty, so the key is left out only when a test scripts an empty
    // one.
    if (!digest.empty())
        map.insert_or_assign(std::string(protocol::key::kSha256), digest);
    // As read when the copy started; a later changeStamp is what the deletion sees.
    map.insert_or_assign(std::string(protocol::key::kObjectStamp), stampOf(job->objectId, job->object));
    // Done after the digest was taken, so the reply describes the bytes sent while the file holds
    // others. The file is closed at the end of the block, before the reply goes out.
    if (job->object.diskKeeps) {
        QFile file(job->tempPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::fromStdString(*job->object.diskKeeps));
    }
    job->result->success(reply);
}

// The checks run in a fixed order: unknown object, scripted call error, stamp, scripted status. A
// stamp mismatch therefore wins over a status of "ok".
void FakeWpdHost::deleteStored(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    const auto object = m_objects.find(protocol::GetStringArgument(call.arguments, protocol::arg::kObjectId));
    if (object == m_objects.end()) {
        result->success(outcome(protocol::kTransferError, "object not found"));
        return;
    }
    const StoredObject &stored = object->second;
    if (stored.deleteBridgeError) {
        result->error(*stored.deleteBridgeError);
        return;
    }
    const std::string copiedStamp = protocol::GetStringArgument(call.arguments, protocol::arg::kObjectStamp);
    // A request without a stamp skips the comparison. With "stamp-o1" from the copy and another
    // stamp stored since, the object is reported as changed and kept.
    if (!copiedStamp.empty() && copiedStamp != stampOf(object->first, stored)) {
        result->success(outcome(protocol::kTransferChanged, std::string(protocol::kChangedSinceCopyText)));
        return;
    }
    // A text other than the three known ones counts as an error, so a typo in a script cannot
    // delete anything.
    const std::int32_t status = stored.deleteStatus == "ok"             ? protocol::kTransferOk
                                : stored.deleteStatus == "notPermitted" ? protocol::kTransferNotPermitted
                                : stored.deleteStatus == "changed"      ? protocol::kTransferChanged
                                                                        : protocol::kTransferError;
    // The reply reads from the stored object, so the entry may be erased only afterwards. It goes
    // only on success and can be deleted again after a refusal.
    result->success(outcome(status, stored.deleteError));
    if (status == protocol::kTransferOk)
        m_objects.erase(object);
}

} // namespace tarvane::test
