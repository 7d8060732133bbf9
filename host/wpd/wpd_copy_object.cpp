#include "host/wpd/wpd_copy_object.h"

#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_device_holder.h"
#include "host/wpd/wpd_object_stamp.h"

#include "devices/portable_device.h"
#include "devices/scratch_folder.h"
#include "protocol/sha256.h"

#include <algorithm>
#include <optional>

namespace tarvane::wpd {

using namespace devices;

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

// The device's part of a copy: the object read to its end (or the copy given up) into the staging file.
// Everything of the device is released when it returns.
struct DeviceRead {
    protocol::WpdCopyResult result{};
    bool created = false;   // the staging file is this copy's own
    std::int64_t total = 0; // the size the device reports, 0 when unknown
    std::string stamp;      // the object's stamp as read in this copy's session
};

DeviceRead readObject(const std::string &deviceId, const std::string &objectId, const std::string &tempPath,
                      const WpdProgressCallback &progress, const std::atomic_bool &cancelFlag,
                      const WpdCopyEnvironment &environment, StagingFileWriter &file, protocol::Sha256 &hash)
{
    DeviceRead read;
    protocol::WpdCopyResult &result = read.result;
    std::unique_ptr<Device> device;
    if (HResult hr = WpdOpenDevice(deviceId, kReadAccess, device); Failed(hr)) {
        result = failure(std::move(result), "Open device", hr);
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
        result = failure(std::move(result), "Open transfer", contentStatus);
        return read;
    }
    std::unique_ptr<DeviceResources> resources;
    if (HResult hr = content->Transfer(resources); Failed(hr)) {
        result = failure(std::move(result), "Open transfer", hr);
        return read;
    }

    std::uint32_t advised = 0;
    std::unique_ptr<ObjectStream> stream;
    // A backend that must fetch the object whole before streaming it keeps it beside the staging file.
    const ScratchFolderScope scratch(std::filesystem::path(tempPath).parent_path());
    if (HResult hr = resources->GetStream(object, StorageMode::Read, advised, stream); Failed(hr)) {
        result = failure(std::move(result), "Open object stream", hr);
        return read;
    }

    if (int error = file.create(tempPath); error != 0) {
        result = failure(std::move(result), "Create staging file", HResultFromErrno(error));
        return read;
    }
    read.created = true;

    // One buffer for the whole copy, read into before it is written out, so never filled.
    const std::uint32_t bufferSize = chunkSize(advised);
    const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    std::optional<std::chrono::steady_clock::time_point> lastReport;
    for (;;) {
        if (cancelFlag.load()) {
            result.status = protocol::kTransferCancelled;
            result.error = "Cancelled";
            break;
        }
        std::uint32_t count = 0;
        if (HResult hr = stream->Read(buffer.get(), bufferSize, count); Failed(hr)) {
            result = failure(std::move(result), "Read from device", hr);
            break;
        }
        if (count == 0)
            break;
        if (int error = file.write(buffer.get(), count); error != 0) {
            result = failure(std::move(result), "Write staging file", HResultFromErrno(error));
            break;
        }
        hash.update(buffer.get(), count);
        result.bytesWritten += count;
        const auto now = environment.now();
        if (!lastReport || now - *lastReport >= kProgressInterval) {
            progress(result.bytesWritten, read.total);
            lastReport = now;
        }
    }
    return read;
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
    // Exactly the bytes written to the staging file: the application compares it with what the disk reads back.
    protocol::Sha256 hash;
    DeviceRead read = readObject(deviceId, objectId, tempPath, progress, cancelFlag, environment, *file, hash);
    // The flush below waits for the disk alone: the next copy may read from the device meanwhile.
    if (deviceDone)
        deviceDone();
    protocol::WpdCopyResult result = std::move(read.result);
    if (!read.created)
        return result;

    if (result.status == protocol::kTransferOk) {
        // A file that did not reach the disk is not a finished copy.
        if (int error = file->flush(); error != 0) {
            result = failure(std::move(result), "Write staging file", HResultFromErrno(error));
        } else {
            result.sha256 = hash.hexDigest();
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
    return WpdCopyObjectWith(deviceId, objectId, tempPath, progress, cancelFlag, deviceDone, WpdCopyEnvironment{});
}

} // namespace tarvane::wpd
