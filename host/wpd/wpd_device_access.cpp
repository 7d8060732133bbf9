/*
 * Opens a device by its id, readies its content for reading, and walks its object tree while
 * reporting each finding through hooks. An operation that walks opens the device first, then
 * prepares a WpdContentAccess on it, then hands both to the walk, which closes the device itself.
 * The content, properties and key set in that access serve the whole walk, so the keys chosen
 * beforehand decide what the hooks can read of a child. The naming helpers turn an object's
 * values, or its bare id, into text.
 */
#include "host/wpd/wpd_device_access.h"

#include "devices/unicode.h"

#include <array>
#include <vector>

namespace tarvane::wpd {

using namespace devices;

namespace {

constexpr std::uint32_t kBatchSize = 64;
// Far below any folder a phone keeps its pictures in: a device whose folders hold themselves (each time under
// a new id) would otherwise be walked until memory runs out.
constexpr std::int32_t kDeepestLevel = 64;
const std::u16string kRootObjectId = u"DEVICE";

bool isContainer(const Guid &contentType)
{
    return contentType == content_type::kFolder || contentType == content_type::kFunctionalObject;
}

// "DCIM", "Dcim", "dcim" are camera folders; "DCIM1" and "my dcim" are not.
bool isCameraFolderName(const std::u16string &name) { return LowerUnits(name) == u"dcim"; }

} // namespace

std::string WpdChildPath(const std::string &parent, const std::string &name)
{
    return parent.ends_with('/') ? parent + name : parent + '/' + name;
}

std::u16string WpdObjectName(const PropertyValues &values)
{
    std::u16string name;
    // An empty original file name counts as missing, so the object name gets its chance even when
    // this read succeeds.
    if (Succeeded(values.GetStringValue(PropertyKey::OriginalFileName, name)) && !name.empty())
        return name;
    name.clear();
    if (Failed(values.GetStringValue(PropertyKey::ObjectName, name)))
        name.clear();
    return name;
}

std::string WpdNameOfUnreadable(DeviceProperties &properties, const std::u16string &objectId)
{
    KeyCollection keys;
    (void)keys.Add(PropertyKey::ObjectName);
    (void)keys.Add(PropertyKey::OriginalFileName);
    std::unique_ptr<PropertyValues> values;
    if (Succeeded(properties.GetValues(objectId, keys, values))) {
        if (std::u16string name = WpdObjectName(*values); !name.empty())
            return WideToUtf8(name);
    }
    return WpdNameFromObjectId(objectId);
}

std::string WpdNameFromObjectId(std::u16string_view objectId)
{
    const auto slash = objectId.rfind(u'/');
    // A trailing slash leaves no last part: "a/" has its slash at 1 and 1 + 1 is not below the
    // size 2, so the result is "(object a/)".
    if (slash != std::u16string_view::npos && slash + 1 < objectId.size())
        return WideToUtf8(objectId.substr(slash + 1));
    return "(object " + WideToUtf8(objectId) + ")";
}

void SetClientInformation(PropertyValues &values, std::uint32_t minorVersion, std::uint32_t desiredAccess)
{
    (void)values.SetStringValue(PropertyKey::ClientName, u"Tarvane");
    (void)values.SetUnsignedIntegerValue(PropertyKey::ClientMajorVersion, 0);
    (void)values.SetUnsignedIntegerValue(PropertyKey::ClientMinorVersion, minorVersion);
    (void)values.SetUnsignedIntegerValue(PropertyKey::ClientRevision, 0);
    (void)values.SetUnsignedIntegerValue(PropertyKey::ClientDesiredAccess, desiredAccess);
    (void)values.SetUnsignedIntegerValue(PropertyKey::ClientSecurityQualityOfService, 0);
}

HResult WpdOpenDevice(const std::string &deviceId, std::uint32_t desiredAccess, std::unique_ptr<Device> &device)
{
    std::unique_ptr<PropertyValues> clientInformation;
    if (HResult hr = CreatePropertyValues(clientInformation); Failed(hr))
        return hr;
    SetClientInformation(*clientInformation, 2, desiredAccess);
    // Whatever device the caller's pointer still held is released before the new one is made; a
    // failure before this point leaves that pointer untouched.
    device.reset();
    if (HResult hr = CreateDevice(device); Failed(hr))
        return hr;
    return device->Open(Utf8ToWide(deviceId), *clientInformation);
}

HResult WpdPrepareContentAccess(Device &device, std::initializer_list<PropertyKey> keys, WpdContentAccess &access)
{
    HResult hr = device.Content(access.content);
    if (Succeeded(hr))
        hr = access.content->Properties(access.properties);
    if (Failed(hr)) {
        device.Close();
        return hr;
    }
    // A walk needs ContentType, OriginalFileName and ObjectName among these keys: it takes a child
    // whose content type it cannot read for a file, and finds camera folders by name.
    for (PropertyKey key : keys)
        (void)access.keys.Add(key);
    return hr::kOk;
}

bool WpdObjectWalk(Device &device, WpdContentAccess &access, const WpdWalkHooks &hooks)
{
    bool cameraFolderFound = false;
    std::uint64_t containersSeen = 0;
    std::vector<WpdWalkEntry> work;
    work.push_back(WpdWalkEntry{kRootObjectId, {}, hooks.keepLabels ? "/" : std::string(), false, 0, containersSeen});
    std::array<std::u16string, kBatchSize> batch;

    std::int64_t foldersListed = 0;
    while (!work.empty() && !(hooks.stop && hooks.stop->load())) {
        // Moved out of the stack, not referenced in it: the push_back further down may reallocate
        // the vector while the entry is still in use as the children's parent.
        const WpdWalkEntry entry = std::move(work.back());
        work.pop_back();
        // Told however the container's turn ends.
        const auto folderDone = [&] {
            ++foldersListed;
            // Found is the containers done plus those still waiting. A root with two folders
            // reports 1 of 3; if the next folder holds no containers, it reports 2 of 3.
            if (hooks.onFolderDone)
                hooks.onFolderDone(entry, foldersListed, foldersListed + static_cast<std::int64_t>(work.size()));
        };

        const auto unreadable = [&](const std::u16string *child) {
            if (hooks.onUnreadable)
                hooks.onUnreadable(entry, child);
        };
        // Level 64 is still listed. A container at level 65 is queued and counted like the others,
        // but ends here as unreadable.
        if (entry.level > kDeepestLevel) {
            unreadable(nullptr);
            folderDone();
            continue;
        }
        std::unique_ptr<ObjectIdEnumerator> enumerator;
        if (Failed(access.content->EnumObjects(0, entry.objectId, enumerator))) {
            unreadable(nullptr);
            folderDone();
            continue;
        }

        for (;;) {
            std::uint32_t fetched = 0;
            // Children of earlier batches have already been reported and stay so; only the rest of
            // this container is lost.
            if (Failed(enumerator->Next(kBatchSize, batch.data(), fetched))) {
                unreadable(nullptr);
                break;
            }
            // Only an empty batch ends the listing; a batch shorter than kBatchSize does not.
            if (fetched == 0)
                break;
            for (std::uint32_t i = 0; i < fetched; ++i) {
                std::u16string &childId = batch[i];
                std::unique_ptr<PropertyValues> values;
                if (Succeeded(access.properties->GetValues(childId, access.keys, values))) {
                    Guid contentType;
                    if (Failed(values->GetGuidValue(PropertyKey::ContentType, contentType)))
                        contentType = content_type::kNone;
                    const std::u16string name = WpdObjectName(*values);
                    // Holds references to the batch slot, the values and the entry, all reused or
                    // gone soon after, so a hook must copy what it wants to keep.
                    const WpdWalkChild child{childId, contentType, name, *values, entry};
                    if (hooks.onChild)
                        hooks.onChild(child);
                    if (isContainer(contentType)) {
                        const bool cameraFolder = isCameraFolderName(name);
                        cameraFolderFound = cameraFolderFound || cameraFolder;
                        // A look at the top goes no deeper, and misses nothing it was asked for.
                        if (hooks.deepestLevel < 0 || entry.level < hooks.deepestLevel) {
                            std::string label = hooks.keepLabels ? WideToUtf8(name) : std::string();
                            std::string path = hooks.keepLabels ? WpdChildPath(entry.path, label) : std::string();
                            work.push_back(WpdWalkEntry{childId, std::move(label), std::move(path),
                                                        cameraFolder || entry.underCameraFolder, entry.level + 1,
                                                        ++containersSeen});
                        }
                    } else if (entry.level >= 1 && hooks.onFile) {
                        // The level tested is the parent's: a file directly under the root reaches
                        // onChild but not this hook.
                        hooks.onFile(child);
                    }
                } else {
                    unreadable(&childId);
                }
                childId.clear();
            }
        }
        folderDone();
    }
    // Reached after a stop as well, so the caller gets the device back closed, and the answer
    // covers only the children read until then.
    device.Close();
    return cameraFolderFound;
}

} // namespace tarvane::wpd
