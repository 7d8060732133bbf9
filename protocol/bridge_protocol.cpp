/*
 * Turns the host's records into the maps and lists sent as replies and events, and reads text
 * arguments out of a request. Builders wrap single values with text and int64, put fixed keys
 * together with mapOf and then add keys that hold only in some cases, so a receiver has to allow
 * for their absence. Status numbers go out as words. Records that can be large are taken by value
 * and their bulk is moved along; the others are read and copied. Nothing is kept between calls, so
 * they need no order.
 */
#include "protocol/bridge_protocol.h"

namespace tarvane::protocol {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// Every integer the host sends is 64-bit.
EncodableValue int64(std::int64_t value)
{
    return EncodableValue(value);
}

EncodableValue text(std::string value)
{
    return EncodableValue(std::move(value));
}

// The elements of an initializer list are const, so each value is copied into the map. Large data,
// such as a preview's picture, is therefore added with emplace by its builder instead.
EncodableMap mapOf(std::initializer_list<std::pair<std::string_view, EncodableValue>> entries)
{
    EncodableMap map;
    for (const auto &[k, v] : entries)
        map.emplace(std::string(k), v);
    return map;
}

// The holder keys that apply to it.
void addHolder(EncodableMap &map, const std::optional<WpdHolder> &holder)
{
    if (!holder)
        return;
    // The kind is sent whenever there is a holder, even if it is empty; the other three only when
    // known, so a pid of 0 leaves no key.
    map.emplace(std::string(key::kHolder), text(holder->kind));
    if (!holder->program.empty())
        map.emplace(std::string(key::kHolderProgram), text(holder->program));
    if (holder->pid > 0)
        map.emplace(std::string(key::kHolderPid), int64(holder->pid));
    if (!holder->mount.empty())
        map.emplace(std::string(key::kHolderMount), text(holder->mount));
}

} // namespace

std::string_view scanStatusWord(std::int32_t status)
{
    switch (status) {
    case kScanAccessDenied:
        return "accessDenied";
    case kScanNoStorage:
        return "noStorage";
    case kScanEmptyStorage:
        return "emptyStorage";
    case kScanError:
        return "error";
    case kScanBusy:
        return "busy";
    // kScanOk has no case of its own: it and a value not listed above become "ok", while
    // transferStatusWord and previewStatusWord fall back to "error".
    default:
        return "ok";
    }
}

std::string_view transferStatusWord(std::int32_t status)
{
    switch (status) {
    case kTransferOk:
        return "ok";
    case kTransferCancelled:
        return "cancelled";
    case kTransferNotPermitted:
        return "notPermitted";
    case kTransferChanged:
        return "changed";
    default:
        return "error";
    }
}

std::string_view previewFormatOf(std::string_view bytes)
{
    // FF D8 opens a JPEG file and the third byte begins its next marker. Only the start is
    // compared, so a picture cut short still gets its format.
    if (bytes.starts_with(std::string_view("\xFF\xD8\xFF", 3)))
        return "jpeg";
    // The eight-byte PNG signature. A hex escape takes in as many hex digits as follow it; P is
    // none, so the first escape ends at 89.
    if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1A\n", 8)))
        return "png";
    return {};
}

std::string_view previewStatusWord(std::int32_t status)
{
    switch (status) {
    case kPreviewOk:
        return "ok";
    case kPreviewNone:
        return "none";
    case kPreviewDamaged:
        return "damaged";
    case kPreviewTooLarge:
        return "tooLarge";
    default:
        return "error";
    }
}

// Gives an empty text when the arguments are no map, the key is missing or its value is not a
// string, so a caller cannot tell these from an empty text that was sent.
std::string GetStringArgument(const EncodableValue &arguments, std::string_view key)
{
    const auto *map = arguments.getIf<EncodableMap>();
    if (!map)
        return {};
    const auto it = map->find(key);
    if (it == map->end())
        return {};
    const auto *value = it->second.getIf<std::string>();
    return value ? *value : std::string();
}

EncodableValue deviceMap(const WpdDeviceEntry &entry)
{
    return mapOf({
        {key::kId, text(entry.id)},
        {key::kFriendlyName, text(entry.friendlyName)},
        {key::kManufacturer, text(entry.manufacturer)},
        {key::kModel, text(entry.model)},
        {key::kIsApple, EncodableValue(entry.isApple)},
    });
}

EncodableValue scanSummaryMap(const WpdScanReport &report)
{
    EncodableList children;
    children.reserve(report.storageChildren.size());
    for (const auto &name : report.storageChildren)
        children.emplace_back(name);
    EncodableMap map = mapOf({
        {key::kStatus, text(std::string(scanStatusWord(report.status)))},
        {key::kError, text(report.error)},
        {key::kHresult, int64(signExtendHresult(report.hresult))},
        {key::kDcimFound, EncodableValue(report.dcimFound)},
        {key::kStorageChildren, EncodableValue(std::move(children))},
        {key::kPhotos, int64(report.photos)},
        {key::kVideos, int64(report.videos)},
        {key::kScreenshots, int64(report.screenshots)},
        {key::kSidecars, int64(report.sidecars)},
        {key::kOthers, int64(report.others)},
        {key::kTotalBytes, int64(report.totalBytes)},
        {key::kPort, text(report.port)},
        {key::kLibrary, text(report.library)},
    });
    // Sent only for a scan that did not count: the replies of a whole scan stay as they were.
    if (!report.counted)
        map.emplace(std::string(key::kCounted), EncodableValue(false));
    addHolder(map, report.holder);
    return map;
}

EncodableValue transferOutcomeMap(const WpdCopyResult &result)
{
    EncodableMap map = mapOf({
        {key::kStatus, text(std::string(transferStatusWord(result.status)))},
        {key::kBytesWritten, int64(result.bytesWritten)},
        {key::kHresult, int64(signExtendHresult(result.hresult))},
        {key::kError, text(result.error)},
    });
    // The key is there only when the copy gave a hash. The stamp below follows the same rule, and
    // WpdDeleteObject compares stamps only when given one that is not empty.
    if (!result.sha256.empty())
        map.emplace(std::string(key::kSha256), text(result.sha256));
    if (!result.objectStamp.empty())
        map.emplace(std::string(key::kObjectStamp), text(result.objectStamp));
    addHolder(map, result.holder);
    return map;
}

EncodableValue releaseOutcomeMap(const WpdReleaseResult &result)
{
    EncodableMap map = mapOf({{key::kStatus, text(std::string(scanStatusWord(result.status)))}});
    if (!result.error.empty())
        map.emplace(std::string(key::kError), text(result.error));
    addHolder(map, result.holder);
    return map;
}

// Which keys go along depends on the status: the picture with its format and size, a reason, or
// nothing beyond the status. Taken by value, so the picture's bytes can be moved into the reply.
EncodableValue previewMap(WpdPreview preview)
{
    EncodableMap map = mapOf({{key::kStatus, text(std::string(previewStatusWord(preview.status)))}});
    switch (preview.status) {
    case kPreviewOk:
        map.emplace(std::string(key::kPicture), EncodableValue(std::move(preview.picture)));
        map.emplace(std::string(key::kFormat), text(std::move(preview.format)));
        map.emplace(std::string(key::kWidth), int64(preview.width));
        map.emplace(std::string(key::kHeight), int64(preview.height));
        break;
    case kPreviewNone:
        break;
    case kPreviewDamaged:
    case kPreviewTooLarge:
        map.emplace(std::string(key::kError), text(std::move(preview.error)));
        break;
    // kPreviewError lands here: the device could not be reached or read, so the HRESULT and a
    // possible holder join the reason.
    default:
        map.emplace(std::string(key::kError), text(std::move(preview.error)));
        map.emplace(std::string(key::kHresult), int64(signExtendHresult(preview.hresult)));
        addHolder(map, preview.holder);
        break;
    }
    return map;
}

EncodableValue listingErrorDetails(const WpdMediaListing &listing)
{
    // The details have two shapes: a bare integer while no holder is known, and a map with the
    // same HRESULT under a key once there is one. A receiver has to check which it got.
    if (!listing.holder)
        return int64(signExtendHresult(listing.hresult));
    EncodableMap map = mapOf({{key::kHresult, int64(signExtendHresult(listing.hresult))}});
    addHolder(map, listing.holder);
    return map;
}

// The total is passed on as given; WpdProgressCallback has it as 0 when the size is unknown, so a
// receiver must not divide by it unchecked.
EncodableValue progressEventMap(const std::string &objectId, std::int64_t bytes, std::int64_t total)
{
    return mapOf({
        {key::kObjectId, text(objectId)},
        {key::kBytes, int64(bytes)},
        {key::kTotal, int64(total)},
    });
}

EncodableValue deviceList(const std::vector<WpdDeviceEntry> &entries)
{
    EncodableList list;
    list.reserve(entries.size());
    for (const auto &entry : entries)
        list.push_back(deviceMap(entry));
    return list;
}

// One list per field instead of a map per object: place i in all five lists belongs to object i,
// so the lists must grow together. Two objects give five lists of two, with the keys sent once.
EncodableValue mediaItemColumns(std::vector<WpdMediaObject> objects)
{
    // The texts are moved in: a large phone's listing is then never held twice while its reply is made.
    EncodableList ids, names, parents, sizes, dates;
    for (EncodableList *column : {&ids, &names, &parents, &sizes, &dates})
        column->reserve(objects.size());
    for (WpdMediaObject &object : objects) {
        ids.emplace_back(std::move(object.objectId));
        names.emplace_back(std::move(object.name));
        parents.emplace_back(std::move(object.parentPath));
        sizes.emplace_back(std::int64_t{object.size});
        dates.emplace_back(std::move(object.date));
    }
    EncodableMap columns;
    columns.emplace(std::string(key::kObjectId), std::move(ids));
    columns.emplace(std::string(key::kName), std::move(names));
    columns.emplace(std::string(key::kParentPath), std::move(parents));
    columns.emplace(std::string(key::kSize), std::move(sizes));
    columns.emplace(std::string(key::kDate), std::move(dates));
    return columns;
}

namespace {

// "escapedNames" and "items" of a listing or a slice of one.
void addItems(EncodableMap &map, std::vector<WpdMediaObject> items)
{
    // The places of items whose names are escaped: with only the second of three marked, the list
    // is [1]. They count from 0 within this reply or slice, not over a whole stream, and are
    // gathered before the items are moved away below.
    EncodableList escaped;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].nameEscaped)
            escaped.emplace_back(static_cast<std::int64_t>(i));
    }
    // Sent only when some name needs it: the replies of a phone with valid names stay as they were.
    if (!escaped.empty())
        map.emplace(std::string(key::kEscapedNames), std::move(escaped));
    map.emplace(std::string(key::kItems), mediaItemColumns(std::move(items)));
}

} // namespace

EncodableValue listingSliceEventMap(const std::string &stream, WpdListingSlice slice)
{
    EncodableMap map = mapOf({
        {key::kEvent, text(std::string(event::kListing))},
        {key::kStream, text(stream)},
        {key::kFoldersListed, int64(slice.foldersListed)},
        {key::kFoldersFound, int64(slice.foldersFound)},
    });
    addItems(map, std::move(slice.items));
    return map;
}

// For a streamed listing, items holds only what no slice carried, and the streamed key says how
// many went before. One that streamed no files leaves that key out, as one never streamed does.
EncodableValue mediaListingMap(WpdMediaListing listing)
{
    EncodableMap map;
    // Sent only by a streamed listing: the replies of one that is not stay as they were.
    if (listing.streamed > 0)
        map.emplace(std::string(key::kStreamed), int64(listing.streamed));
    addItems(map, std::move(listing.items));
    map.emplace(std::string(key::kUnreadable), int64(listing.unreadable));
    map.emplace(std::string(key::kUnreadablePaths),
                EncodableList(listing.unreadablePaths.begin(), listing.unreadablePaths.end()));
    map.emplace(std::string(key::kIncompleteItems),
                EncodableList(listing.incompleteItems.begin(), listing.incompleteItems.end()));
    map.emplace(std::string(key::kUnreadableListed),
                EncodableList(listing.unreadableListed.begin(), listing.unreadableListed.end()));
    map.emplace(std::string(key::kUnreadableObjects),
                EncodableList(listing.unreadableObjects.begin(), listing.unreadableObjects.end()));
    EncodableList unlisted;
    for (const bool flag : listing.unreadableUnlisted)
        unlisted.emplace_back(flag);
    map.emplace(std::string(key::kUnreadableUnlisted), std::move(unlisted));
    EncodableList others;
    others.reserve(listing.otherFiles.size());
    for (std::string &path : listing.otherFiles)
        others.emplace_back(std::move(path));
    map.emplace(std::string(key::kOtherFiles), std::move(others));
    // Sent beside the paths because the walk names other files only up to a limit: the count can
    // be higher than the list is long.
    map.emplace(std::string(key::kOtherFilesCount), int64(listing.otherFilesCount));
    map.emplace(std::string(key::kPort), EncodableValue(std::move(listing.port)));
    map.emplace(std::string(key::kLibrary), EncodableValue(std::move(listing.library)));
    return map;
}

// Makes the kind of map GetStringArgument reads: the values are strings only, so an entry can be
// read back by its key.
EncodableValue argumentMap(std::initializer_list<std::pair<std::string_view, std::string>> entries)
{
    EncodableMap map;
    for (const auto &[k, v] : entries)
        map.emplace(std::string(k), EncodableValue(v));
    return map;
}

EncodableValue hotplugEventMap(const HotplugEvent &event)
{
    // A kind other than added is sent as removed, so a third kind would need a case of its own
    // here.
    const std::string_view kind = event.kind == HotplugEvent::Kind::added ? device_event::kAdded : device_event::kRemoved;
    return mapOf({
        {device_event::kEvent, text(std::string(kind))},
        {device_event::kVendor, text(event.vendor)},
        {device_event::kProduct, text(event.product)},
        {device_event::kPort, text(event.port)},
    });
}

// Shares the event key with hotplugEventMap, so a receiver tells the two apart by that key's value
// before it reads the rest.
EncodableValue monitorEventMap(std::string_view source)
{
    return mapOf({
        {device_event::kEvent, text(std::string(device_event::kMonitor))},
        {device_event::kSource, text(std::string(source))},
    });
}

} // namespace tarvane::protocol
