/*
 * Builds a scan result from the host's reply map and renders it as text for diagnostics. Counts,
 * texts and the status fall back to a default when they are missing, so that a partial reply can
 * still be used; storageChildrenOf() is stricter and throws on a value of the wrong type. The
 * counts are read from the same flat map as the rest.
 */
#include "app/models/device_scan_result.h"

#include "app/models/reply_reading.h"
#include "protocol/bridge_protocol.h"

namespace tarvane::app {

using namespace Qt::StringLiterals;
namespace key = protocol::key;

MediaSummary MediaSummary::fromMap(const engine::EncodableMap &map)
{
    return MediaSummary{
        .photos = reply::integerAt(map, key::kPhotos),
        .videos = reply::integerAt(map, key::kVideos),
        .screenshots = reply::integerAt(map, key::kScreenshots),
        .sidecars = reply::integerAt(map, key::kSidecars),
        .totalBytes = reply::integerAt(map, key::kTotalBytes),
        .others = reply::integerAt(map, key::kOthers),
    };
}

namespace {

QStringList storageChildrenOf(const engine::EncodableMap &map)
{
    const auto *value = reply::find(map, key::kStorageChildren);
    // A missing or null value means no names; a value of another type is not passed off as an
    // empty storage.
    if (!value || value->isNull())
        return {};
    const auto *list = value->getIf<engine::EncodableList>();
    if (!list)
        throw reply::MalformedReplyError("Malformed scan result: \"storageChildren\" is not a list");
    QStringList names;
    names.reserve(static_cast<qsizetype>(list->size()));
    for (const auto &child : *list)
        names.push_back(reply::textOf(child));
    return names;
}

} // namespace

DeviceScanResult DeviceScanResult::fromMap(const engine::EncodableMap &map)
{
    const auto status = reply::stringAt(map, key::kStatus);
    // A status that is missing or that ScanOutcome does not know becomes the outcome error below.
    const auto outcome = status ? ScanOutcome::fromName(*status) : std::nullopt;
    const auto *dcim = reply::find(map, key::kDcimFound);
    auto error = reply::stringAt(map, key::kError);
    // An empty text counts as no error, which keeps diagnostics() from ending in a bare " error=".
    if (error && error->isEmpty())
        error.reset();
    return DeviceScanResult(Fields{
        .outcome = outcome.value_or(ScanOutcome::error),
        .summary = MediaSummary::fromMap(map),
        .dcimFound = dcim && *dcim == engine::EncodableValue(true),
        .hresult = reply::integerAt(map, key::kHresult),
        .storageChildren = storageChildrenOf(map),
        .error = std::move(error),
        .holder = DeviceHolder::fromMap(map),
        .port = reply::stringAt(map, key::kPort).value_or(QString()),
        .library = reply::stringAt(map, key::kLibrary).value_or(QString()),
    });
}

QString DeviceScanResult::diagnostics() const
{
    // A sign-extended code such as -2147024891 is 0xffffffff80070005 in 64 bits; the mask leaves
    // 0x80070005. Small values are padded: 5 prints as 0x00000005.
    const auto low32 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(m.hresult) & 0xffffffffu);
    QString text = u"outcome="_s + m.outcome.name() + u" dcim="_s + (m.dcimFound ? u"true"_s : u"false"_s)
        + u" hresult=0x"_s + QStringLiteral("%1").arg(low32, 8, 16, QLatin1Char('0')) + u" storageChildren=["_s
        + m.storageChildren.join(u", "_s) + u']';
    if (m.error)
        text += u" error="_s + *m.error;
    return text;
}

} // namespace tarvane::app
