/*
 * Reads the maps the host sends for devices, scans, releases, events, copies and deletions into
 * plain records. The readers share no state: each looks its keys up through find and the helpers
 * built on it, and picks a default for what is absent. Words such as a status go through a
 * fromName that may give none, which the reader then turns into a fallback such as error or
 * unknown, or into no record at all. A wrong type is thrown by required and storageChildrenOf, and
 * deviceListEntryOf keeps such a throw as text.
 */
#include "app/services/device_client/device_records.h"

#include "app/services/device_client/reply_reading.h"
#include "protocol/bridge_protocol.h"
#include "protocol/sha256.h"

namespace tarvane::app::reply {

using namespace Qt::StringLiterals;
namespace key = protocol::key;
namespace device_event = protocol::device_event;

namespace {

// A value of type T, the fallback when the key is missing or null, or a failed read for any other type.
template<typename T>
T required(const engine::EncodableMap &map, std::string_view key, std::optional<T> fallback)
{
    const auto *value = find(map, key);
    // Null counts as missing only when there is a fallback. A null "isApple" gives false, but a
    // null "id", which has no fallback, goes on to the type test and throws. An "isApple" sent as
    // the text "true" throws too: a fallback does not hide a wrong type.
    if ((!value || value->isNull()) && fallback)
        return *fallback;
    if (const T *held = value ? value->getIf<T>() : nullptr)
        return *held;
    throw MalformedReplyError("Malformed device entry: \"" + std::string(key) + "\" has the wrong type");
}

QStringList storageChildrenOf(const engine::EncodableMap &map)
{
    const auto *value = find(map, key::kStorageChildren);
    if (!value || value->isNull())
        return {};
    const auto *list = value->getIf<engine::EncodableList>();
    if (!list)
        throw MalformedReplyError("Malformed scan result: \"storageChildren\" is not a list");
    QStringList names;
    names.reserve(static_cast<qsizetype>(list->size()));
    // Entries are not checked for type: a number 5 becomes the name "5" and a null an empty name,
    // so names keeps the list's length and order.
    for (const auto &child : *list)
        names.push_back(textOf(child));
    return names;
}

// A non-empty "error", else none.
std::optional<QString> reasonOf(const engine::EncodableMap &map)
{
    std::optional<QString> error = stringAt(map, key::kError);
    // An empty text says no more than a missing key, so a reason that is held has words in it.
    if (error && error->isEmpty())
        error.reset();
    return error;
}

ObjectOutcome outcomeOf(const engine::EncodableMap &map)
{
    const std::optional<QString> status = stringAt(map, key::kStatus);
    // A missing status and an unknown one both arrive here as none, so neither can pass for ok.
    return (status ? ObjectOutcome::fromName(*status) : std::nullopt).value_or(ObjectOutcome::error);
}

// The reply's "error" when it has a non-null one (even an empty text), else "no result".
QString errorTextOf(const engine::EncodableMap &map)
{
    const engine::EncodableValue *value = find(map, key::kError);
    if (!value || value->isNull())
        return u"no result"_s;
    // stringAt would lose an error of another type; here a number or a map still shows up as its
    // debug text.
    if (const std::string *text = value->getIf<std::string>())
        return QString::fromStdString(*text);
    return QString::fromStdString(engine::toDebugString(*value));
}

// The host's digest of what the device sent, when the reply carries a well-formed one.
std::optional<QString> sourceDigestOf(const engine::EncodableMap &map)
{
    const engine::EncodableValue *value = find(map, key::kSha256);
    const std::string *text = value ? value->getIf<std::string>() : nullptr;
    // A malformed digest reads as no digest, not as a broken reply, so the rest of the copy's
    // result is kept.
    if (!text || !protocol::isSha256Hex(*text))
        return std::nullopt;
    return QString::fromStdString(*text);
}

} // namespace

DeviceInfo deviceInfoOf(const engine::EncodableMap &map)
{
    // When several keys are wrong, which one the error names is not fixed: the order in which
    // these arguments are evaluated is unspecified.
    return DeviceInfo(QString::fromStdString(required<std::string>(map, key::kId, std::nullopt)),
                      QString::fromStdString(required<std::string>(map, key::kFriendlyName, std::string())),
                      required<bool>(map, key::kIsApple, false),
                      QString::fromStdString(required<std::string>(map, key::kModel, std::string())));
}

DeviceListEntry deviceListEntryOf(const engine::EncodableValue &entry)
{
    const auto *map = entry.getIf<engine::EncodableMap>();
    if (!map)
        return DeviceListEntry{.malformed = "Malformed device list: an entry is not a map"};
    // The id is taken before the full read that may throw, so an entry with, say, a mistyped
    // "isApple" still tells which device it was: id and malformed are set, device is none.
    DeviceListEntry read{.id = stringAt(*map, key::kId)};
    try {
        read.device = deviceInfoOf(*map);
    } catch (const MalformedReplyError &error) {
        read.malformed = error.what();
    }
    return read;
}

MediaSummary mediaSummaryOf(const engine::EncodableMap &map)
{
    return MediaSummary{
        .photos = integerAt(map, key::kPhotos),
        .videos = integerAt(map, key::kVideos),
        .screenshots = integerAt(map, key::kScreenshots),
        .sidecars = integerAt(map, key::kSidecars),
        .totalBytes = integerAt(map, key::kTotalBytes),
        .others = integerAt(map, key::kOthers),
    };
}

DeviceScanResult scanResultOf(const engine::EncodableMap &map)
{
    const auto status = stringAt(map, key::kStatus);
    const auto outcome = status ? ScanOutcome::fromName(*status) : std::nullopt;
    // A missing "dcimFound" reads as false, while a missing "counted" below reads as true.
    const auto *dcim = find(map, key::kDcimFound);
    return DeviceScanResult(DeviceScanResult::Fields{
        .outcome = outcome.value_or(ScanOutcome::error),
        .summary = mediaSummaryOf(map),
        .dcimFound = dcim && *dcim == engine::EncodableValue(true),
        .hresult = integerAt(map, key::kHresult),
        .storageChildren = storageChildrenOf(map),
        .error = reasonOf(map),
        .holder = holderOf(map),
        .port = stringAt(map, key::kPort).value_or(QString()),
        .library = stringAt(map, key::kLibrary).value_or(QString()),
        // Only a false says the files were not counted: an older host always counts them.
        .counted = !(find(map, key::kCounted) && *find(map, key::kCounted) == engine::EncodableValue(false)),
    });
}

std::optional<DeviceHolder> holderOf(const engine::EncodableMap &map)
{
    // The kind decides whether there is a holder at all: a program or pid sent without it is
    // ignored.
    const std::optional<QString> kind = stringAt(map, key::kHolder);
    if (!kind)
        return std::nullopt;
    return DeviceHolder(DeviceHolder::Fields{
        .kind = HolderKind::fromName(*kind).value_or(HolderKind::unknown),
        .program = stringAt(map, key::kHolderProgram).value_or(QString()),
        .pid = integerAt(map, key::kHolderPid),
        .mount = stringAt(map, key::kHolderMount).value_or(QString()),
    });
}

DeviceRelease releaseOf(const engine::EncodableMap &map)
{
    const std::optional<QString> status = stringAt(map, key::kStatus);
    return DeviceRelease{
        .outcome = (status ? ReleaseOutcome::fromName(*status) : std::nullopt).value_or(ReleaseOutcome::error),
        .holder = holderOf(map),
        .error = reasonOf(map),
    };
}

std::optional<DeviceEvent> deviceEventOf(const engine::EncodableMap &map)
{
    const std::optional<QString> word = stringAt(map, device_event::kEvent);
    const std::optional<DeviceEventKind> kind = word ? DeviceEventKind::fromName(*word) : std::nullopt;
    if (!kind)
        return std::nullopt;
    // A monitor event is read for its source and the other kinds for their port; the field that
    // does not apply keeps its default.
    if (*kind != DeviceEventKind::monitor)
        return DeviceEvent{.kind = *kind, .port = textAt(map, device_event::kPort)};
    // A source this version does not know is no monitor it can rely on.
    const std::optional<QString> source = stringAt(map, device_event::kSource);
    const bool udev = source && *source == QLatin1StringView(device_event::kSourceUdev.data(),
                                                             static_cast<qsizetype>(device_event::kSourceUdev.size()));
    return DeviceEvent{.kind = *kind, .source = udev ? HotplugSource::udev : HotplugSource::none};
}

CopyResult copyResultOf(const std::optional<engine::EncodableMap> &reply)
{
    if (!reply)
        return {};
    std::int64_t bytesWritten = 0;
    const engine::EncodableValue *written = find(*reply, key::kBytesWritten);
    // Not integerAt: its 0 for a missing key would look like a copy that wrote 0 bytes, and the
    // optional keeps the two apart.
    const bool hasBytesWritten = written && written->toInt64(bytesWritten);
    return CopyResult{
        .outcome = outcomeOf(*reply),
        .bytesWritten = hasBytesWritten ? std::optional(bytesWritten) : std::nullopt,
        .sourceDigest = sourceDigestOf(*reply),
        .objectStamp = stringAt(*reply, key::kObjectStamp).value_or(QString()),
        .hresult = integerAt(*reply, key::kHresult),
        .errorText = errorTextOf(*reply),
        .holder = holderOf(*reply),
    };
}

DeleteResult deleteResultOf(const std::optional<engine::EncodableMap> &reply)
{
    if (!reply)
        return {};
    // The error text is filled in whatever the outcome: a successful deletion whose reply has no
    // "error" still carries "no result", so test the outcome first.
    return DeleteResult{
        .outcome = outcomeOf(*reply),
        .hresult = integerAt(*reply, key::kHresult),
        .errorText = errorTextOf(*reply),
        .holder = holderOf(*reply),
    };
}

} // namespace tarvane::app::reply
