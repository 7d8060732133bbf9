#include "host/wpd/wpd_device_access.h"
#include "host/wpd/wpd_device_holder.h"
#include "host/wpd/wpd_operations.h"

#include "devices/picture_bytes.h"
#include "devices/portable_device.h"
#include "protocol/bridge_protocol.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace tarvane::wpd {

using namespace devices;

namespace {

constexpr std::uint32_t kMinPreviewChunk = 4 * 1024;
constexpr std::uint32_t kMaxPreviewChunk = 1024 * 1024;

protocol::WpdPreview withStatus(std::int32_t status, std::string error = {})
{
    protocol::WpdPreview preview;
    preview.status = status;
    preview.error = std::move(error);
    return preview;
}

protocol::WpdPreview failed(const char *step, HResult hr)
{
    protocol::WpdPreview preview = withStatus(protocol::kPreviewError, WpdFailureText(step, hr));
    preview.hresult = hr;
    return preview;
}

std::string tooLargeText()
{
    return "the preview is larger than " + std::to_string(protocol::kMaxPreviewBytes / (1024 * 1024)) + " MiB";
}

// The device's thumbnail of the object, read whole unless it passes kMaxPreviewBytes. Everything of the device is
// released when it returns; preview.status is kPreviewOk when `bytes` holds the thumbnail.
protocol::WpdPreview readThumbnail(const std::string &deviceId, const std::string &objectId, std::vector<std::uint8_t> &bytes)
{
    std::unique_ptr<Device> device;
    if (HResult hr = WpdOpenDevice(deviceId, kReadAccess, device); Failed(hr)) {
        protocol::WpdPreview preview = failed("Open device", hr);
        preview.holder = WpdHolderAfterOpen(deviceId, hr);
        if (preview.holder)
            preview.error = WpdHolderText(*preview.holder);
        return preview;
    }
    DeviceCloser closer(device.get());
    std::unique_ptr<DeviceContent> content;
    std::unique_ptr<DeviceResources> resources;
    if (HResult hr = device->Content(content); Failed(hr))
        return failed("Open transfer", hr);
    if (HResult hr = content->Transfer(resources); Failed(hr))
        return failed("Open transfer", hr);
    std::uint32_t advised = 0;
    std::unique_ptr<ObjectStream> stream;
    const HResult opened = resources->GetStream(Utf8ToWide(objectId), ResourceKey::Thumbnail, StorageMode::Read, advised, stream);
    if (opened == hr::kNotSupported)
        return withStatus(protocol::kPreviewNone);
    if (Failed(opened))
        return failed("Open thumbnail", opened);

    const std::uint32_t chunk = std::clamp(advised, kMinPreviewChunk, kMaxPreviewChunk);
    for (;;) {
        const std::size_t filled = bytes.size();
        bytes.resize(filled + chunk);
        std::uint32_t read = 0;
        const HResult status = stream->Read(bytes.data() + filled, chunk, read);
        bytes.resize(filled + read);
        if (Failed(status))
            return failed("Read thumbnail", status);
        if (read == 0)
            break;
        // Refused as soon as it is known: the rest of an oversized one is not read.
        if (bytes.size() > protocol::kMaxPreviewBytes)
            return withStatus(protocol::kPreviewTooLarge, tooLargeText());
    }
    return withStatus(bytes.empty() ? protocol::kPreviewNone : protocol::kPreviewOk);
}

// What the host makes of the bytes a device gave as an object's thumbnail: kPreviewOk with the bytes, their format
// and the picture's size when they decode as a whole JPEG or PNG picture; kPreviewTooLarge beyond
// kMaxPreviewBytes or kMaxPreviewSide; kPreviewDamaged otherwise (no such picture, cut short, or not decodable).
protocol::WpdPreview previewOfBytes(std::vector<std::uint8_t> bytes)
{
    if (bytes.size() > protocol::kMaxPreviewBytes)
        return withStatus(protocol::kPreviewTooLarge, tooLargeText());
    const std::string_view view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    const std::string_view format = protocol::previewFormatOf(view);
    if (format.empty())
        return withStatus(protocol::kPreviewDamaged, "the preview is not a JPEG or PNG picture");
    if (!PictureHasItsEnd(view, format))
        return withStatus(protocol::kPreviewDamaged, "the preview is cut short");

    QByteArray data = QByteArray::fromRawData(view.data(), qsizetype(view.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return withStatus(protocol::kPreviewDamaged, "the preview cannot be read");
    const QByteArray formatName(format.data(), qsizetype(format.size()));
    QImageReader reader(&buffer, formatName);
    const QSize claimed = reader.size();
    if (claimed.width() > protocol::kMaxPreviewSide || claimed.height() > protocol::kMaxPreviewSide)
        return withStatus(protocol::kPreviewTooLarge, "the preview claims " + std::to_string(claimed.width()) + " x "
                                                          + std::to_string(claimed.height()) + " pixels");
    const QImage picture = reader.read();
    if (picture.isNull())
        return withStatus(protocol::kPreviewDamaged, "the preview cannot be decoded: " + reader.errorString().toStdString());

    protocol::WpdPreview preview = withStatus(protocol::kPreviewOk);
    preview.picture = std::move(bytes);
    preview.format = std::string(format);
    preview.width = picture.width();
    preview.height = picture.height();
    return preview;
}

} // namespace

protocol::WpdPreview WpdGetPreview(const std::string &deviceId, const std::string &objectId)
{
    ComApartmentGuard apartment;
    if (!apartment.usable()) {
        protocol::WpdPreview preview = withStatus(protocol::kPreviewError, kApartmentFailureText);
        preview.hresult = apartment.result();
        return preview;
    }
    std::vector<std::uint8_t> bytes;
    protocol::WpdPreview preview = readThumbnail(deviceId, objectId, bytes);
    // Decoded once the device is let go: another request may use it meanwhile.
    return preview.status == protocol::kPreviewOk ? previewOfBytes(std::move(bytes)) : preview;
}

} // namespace tarvane::wpd
