#include "host/wpd/wpd_copy_object.h"

#include "host/wpd/copy_buffers.h"
#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_device_holder.h"
#include "host/wpd/wpd_object_stamp.h"
#include "host/wpd/wpd_walk_memory.h"

#include "devices/portable_device.h"
#include "devices/scratch_folder.h"
#include "protocol/hresult_codes.h"
#include "protocol/sha256.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace tarvane::wpd {

using namespace devices;

// The codes the application reads in a reply's "hresult" and error text are the ones the device layer reports.
static_assert(hr::kDiskFull == protocol::hresult::kDiskFull && hr::kFileTooLarge == protocol::hresult::kFileTooLarge
              && hr::kBusy == protocol::hresult::kBusy && hr::kAccessDenied == protocol::hresult::kAccessDenied
              && hr::kFileNotFound == protocol::hresult::kFileNotFound && hr::kPathNotFound == protocol::hresult::kPathNotFound
              && hr::kNotFound == protocol::hresult::kNotFound && hr::kOutOfMemory == protocol::hresult::kOutOfMemory
              && hr::kInvalidData == protocol::hresult::kInvalidData && hr::kGeneralFailure == protocol::hresult::kGeneralFailure
              && hr::kNotSupported == protocol::hresult::kNotSupported && hr::kNotImplemented == protocol::hresult::kNotImplemented
              && hr::kSemTimeout == protocol::hresult::kSemTimeout && hr::kTimeout == protocol::hresult::kTimeout
              && hr::kIoDevice == protocol::hresult::kIoDevice && hr::kNotConnected == protocol::hresult::kNotConnected
              && hr::kDeviceNotOpen == protocol::hresult::kDeviceNotOpen);

namespace {

protocol::WpdCopyResult failure(protocol::WpdCopyResult result, const char *step, HResult hr)
{
    result.status = protocol::kTransferError;
    result.hresult = hr;
    result.error = WpdFailureText(step, hr);
    return result;
}

std::uint32_t chunkSize(std::uint32_t advised) { return std::clamp(advised, kMinCopyBuffer, kMaxCopyBuffer); }

// What the device reports of the object when the copy starts, in one request.
struct ReportedFacts {
    std::int64_t size = 0;   // 0 when it cannot be read
    std::string stamp;       // every part empty when nothing can be read
};

ReportedFacts reportedFacts(DeviceContent &content, const std::u16string &objectId)
{
    ReportedFacts facts;
    std::unique_ptr<PropertyValues> values;
    if (Failed(WpdReadStampValues(content, objectId, values))) {
        facts.stamp = WpdObjectStamp(PropertyValues{});
        return facts;
    }
    std::uint64_t size = 0;
    if (Succeeded(values->GetUnsignedLargeIntegerValue(PropertyKey::Size, size)))
        facts.size = static_cast<std::int64_t>(size);
    facts.stamp = WpdObjectStamp(*values);
    return facts;
}

// The staging file over a copy's attempts: made by the first that gets as far, emptied by each later one, so
// that it only ever holds the bytes of one read of the object from its beginning.
class StagingTarget {
public:
    StagingTarget(StagingFileWriter &file, const std::string &path) : m_file(file), m_path(path) {}

    // An empty file to write the object into: 0, or the errno of the failure.
    [[nodiscard]] int begin()
    {
        if (m_created)
            return m_file.restart();
        const int error = m_file.create(m_path);
        m_created = error == 0;
        return error;
    }
    // Whether the staging file is this copy's own.
    [[nodiscard]] bool created() const { return m_created; }
    [[nodiscard]] StagingFileWriter &file() { return m_file; }

private:
    StagingFileWriter &m_file;
    const std::string &m_path;
    bool m_created = false;
};

// A copy's progress over its attempts: at most every kProgressInterval, and never a count below one reported
// before, so that an object read again from its beginning stays quiet until it passes where the failed read got.
class ProgressReport {
public:
    ProgressReport(const WpdProgressCallback &progress, const WpdCopyEnvironment &environment)
        : m_progress(progress), m_environment(environment) {}

    void written(std::int64_t bytes, std::int64_t total)
    {
        const auto now = m_environment.now();
        if (bytes > m_reported && (!m_last || now - *m_last >= kProgressInterval)) {
            m_progress(bytes, total);
            m_reported = bytes;
            m_last = now;
        }
    }

private:
    const WpdProgressCallback &m_progress;
    const WpdCopyEnvironment &m_environment;
    std::int64_t m_reported = 0;
    std::optional<std::chrono::steady_clock::time_point> m_last;
};

// The copy's turn on the device, handed on at most once: as soon as the device has sent the whole object,
// though the host may still be reading its local copy into the staging file.
class DeviceTurn {
public:
    explicit DeviceTurn(const std::function<void()> &done) : m_done(done) {}

    void handOn()
    {
        if (m_handedOn)
            return;
        m_handedOn = true;
        if (m_done)
            m_done();
    }
    // Once handed on, the device is another copy's: this one does not open it again.
    [[nodiscard]] bool handedOn() const { return m_handedOn; }

private:
    const std::function<void()> &m_done;
    bool m_handedOn = false;
};

// The device's part of a copy: the object read to its end (or the copy given up) into the staging file.
// Everything of the device is released when it returns.
struct DeviceRead {
    protocol::WpdCopyResult result{};
    bool transient = false; // the device failed as a stalled device does (IsTransientDeviceFailure)
    std::int64_t total = 0; // the size the device reports, 0 when unknown
    std::string stamp;      // the object's stamp as read in this read's session
    std::string sha256;     // of exactly the bytes in the staging file, once the object was read to its end
};

void deviceFailed(DeviceRead &read, const char *step, HResult hr)
{
    read.result = failure(std::move(read.result), step, hr);
    read.transient = IsTransientDeviceFailure(hr);
}

// One attempt: the device, its content and the object's stream opened, the object read from its beginning.
DeviceRead readOnce(const std::string &deviceId, const std::string &objectId, const std::string &tempPath,
                    const std::atomic_bool &cancelFlag, ProgressReport &progress, StagingTarget &staging, DeviceTurn &turn)
{
    DeviceRead read;
    protocol::WpdCopyResult &result = read.result;
    std::unique_ptr<Device> device;
    if (HResult hr = WpdOpenDevice(deviceId, kReadAccess, device); Failed(hr)) {
        deviceFailed(read, "Open device", hr);
        result.holder = WpdHolderAfterOpen(deviceId, hr);
        if (result.holder)
            result.error = WpdHolderText(*result.holder);
        return read;
    }
    DeviceCloser closer(device.get());

    const std::u16string object = Utf8ToWide(objectId);
    std::unique_ptr<DeviceContent> content;
    const HResult contentStatus = device->Content(content);
    if (Succeeded(contentStatus)) {
        ReportedFacts facts = reportedFacts(*content, object);
        read.total = facts.size;
        read.stamp = std::move(facts.stamp);
    }
    if (Failed(contentStatus)) {
        deviceFailed(read, "Open transfer", contentStatus);
        return read;
    }
    std::unique_ptr<DeviceResources> resources;
    if (HResult hr = content->Transfer(resources); Failed(hr)) {
        deviceFailed(read, "Open transfer", hr);
        return read;
    }

    std::uint32_t advised = 0;
    std::unique_ptr<ObjectStream> stream;
    // A backend that must fetch the object whole before streaming it keeps it beside the staging file.
    const ScratchFolderScope scratch(std::filesystem::path(tempPath).parent_path());
    if (HResult hr = resources->GetStream(object, ResourceKey::Default, StorageMode::Read, advised, stream); Failed(hr)) {
        deviceFailed(read, "Open object stream", hr);
        return read;
    }

    // Exactly the bytes written to the staging file: the application compares it with what the disk reads back.
    protocol::Sha256 hash;
    if (int error = staging.begin(); error != 0) {
        result = failure(std::move(result), staging.created() ? "Write staging file" : "Create staging file",
                         HResultFromErrno(error));
        return read;
    }
    // One buffer for the whole copy, read into before it is written out, so never filled.
    const std::uint32_t bufferSize = chunkSize(advised);
    const CopyBuffers::Lease buffer = CopyBuffers::instance().take(bufferSize);
    for (;;) {
        if (cancelFlag.load()) {
            result.status = protocol::kTransferCancelled;
            result.error = "Cancelled";
            return read;
        }
        std::uint32_t count = 0;
        if (HResult hr = stream->Read(buffer.data(), bufferSize, count); Failed(hr)) {
            deviceFailed(read, "Read from device", hr);
            return read;
        }
        if (stream->DeviceFinished())
            turn.handOn();
        if (count == 0)
            break;
        if (int error = staging.file().write(buffer.data(), count); error != 0) {
            result = failure(std::move(result), "Write staging file", HResultFromErrno(error));
            return read;
        }
        hash.update(buffer.data(), count);
        result.bytesWritten += count;
        progress.written(result.bytesWritten, read.total);
    }
    read.sha256 = hash.hexDigest();
    return read;
}

// Waits `interval` unless the copy is cancelled first; false when it was.
bool waitUnlessCancelled(std::chrono::milliseconds interval, const std::atomic_bool &cancelFlag)
{
    constexpr std::chrono::milliseconds kLookEvery{10};
    const auto until = std::chrono::steady_clock::now() + interval;
    while (!cancelFlag.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kLookEvery, until - now));
    }
    return false;
}

// The device's part of a copy, tried again after each retry wait while the device fails as a stalled one does.
// Each attempt opens the device anew: a connection whose transfer broke may still be part-way through it.
DeviceRead readObject(const std::string &deviceId, const std::string &objectId, const std::string &tempPath,
                      const WpdProgressCallback &progressCallback, const std::atomic_bool &cancelFlag,
                      const WpdCopyEnvironment &environment, StagingTarget &staging, DeviceTurn &turn)
{
    ProgressReport progress(progressCallback, environment);
    for (std::size_t retry = 0;; ++retry) {
        DeviceRead read = readOnce(deviceId, objectId, tempPath, cancelFlag, progress, staging, turn);
        if (!read.transient || turn.handedOn() || retry == environment.retryWaits.size())
            return read;
        if (!waitUnlessCancelled(environment.retryWaits[retry], cancelFlag)) {
            read.result.status = protocol::kTransferCancelled;
            read.result.hresult = 0;
            read.result.error = "Cancelled";
            return read;
        }
    }
}

} // namespace

protocol::WpdCopyResult WpdCopyObjectWith(const std::string &deviceId, const std::string &objectId,
                                          const std::string &tempPath, const WpdProgressCallback &progress,
                                          const std::atomic_bool &cancelFlag, const std::function<void()> &deviceDone,
                                          const WpdCopyEnvironment &environment)
{
    ComApartmentGuard apartment;
    if (!apartment.usable()) {
        if (deviceDone)
            deviceDone();
        return failure({}, "COM initialisation", hr::kFail);
    }

    const std::unique_ptr<StagingFileWriter> file = environment.makeWriter();
    StagingTarget staging(*file, tempPath);
    DeviceTurn turn(deviceDone);
    DeviceRead read = readObject(deviceId, objectId, tempPath, progress, cancelFlag, environment, staging, turn);
    // The flush below waits for the disk alone: the next copy may read from the device meanwhile.
    turn.handOn();
    protocol::WpdCopyResult result = std::move(read.result);
    if (!staging.created())
        return result;

    if (result.status == protocol::kTransferOk) {
        // A file that did not reach the disk is not a finished copy.
        if (int error = file->flush(); error != 0) {
            result = failure(std::move(result), "Write staging file", HResultFromErrno(error));
        } else {
            result.sha256 = std::move(read.sha256);
            result.objectStamp = std::move(read.stamp);
            progress(result.bytesWritten, read.total);
        }
    }
    file->close();
    if (result.status != protocol::kTransferOk)
        file->remove(tempPath);
    return result;
}

protocol::WpdCopyResult WpdCopyObject(const std::string &deviceId, const std::string &objectId, const std::string &tempPath,
                                      const WpdProgressCallback &progress, const std::atomic_bool &cancelFlag,
                                      const std::function<void()> &deviceDone)
{
    WpdWalkMemory::instance().forgetStale();
    return WpdCopyObjectWith(deviceId, objectId, tempPath, progress, cancelFlag, deviceDone, WpdCopyEnvironment{});
}

} // namespace tarvane::wpd
