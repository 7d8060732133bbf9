#include "devices/gphoto2/camera_connection.h"

#include "devices/gphoto2/camera_object_source.h"
#include "devices/gphoto2/gphoto2_status.h"
#include "devices/memory_stream.h"
#include "devices/ole_date.h"
#include "devices/scratch_folder.h"
#include "devices/unicode.h"

#include <gphoto2/gphoto2-file.h>
#include <gphoto2/gphoto2-list.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tarvane::devices::gphoto2 {
namespace {

// Cannot clash with the identifier of a storage, folder or file: kindOf accepts only paths that
// begin with a slash. For the same reason each public call has to compare with it before calling
// kindOf.
constexpr std::u16string_view kRootId = u"DEVICE";
// Shown for a storage the driver cannot describe, and for one at "/" that has neither a
// description nor a label.
constexpr std::u16string_view kDefaultStorageName = u"Internal Storage";
// An iPhone gives a computer it does not trust (yet) one storage with PTP id 0xFEEDFACE, which holds nothing, and
// swaps it for the real one once Trust is tapped; libgphoto2's ptp2 driver names storages "/store_<id in hex>".
// It is none of the phone's storages: left out, such a phone shows no storage, which reads as locked.
constexpr std::string_view kUntrustedPlaceholderStorage = "/store_feedface";

// The top folder already ends in the separator: joining "/" and "DCIM" plainly would give
// "//DCIM", a different key in m_kinds than "/DCIM".
std::string joinPath(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// libgphoto2 finds objects by path: a child named "", "." or "..", or with a slash in its name, has a path
// that is its folder's or another's. libgphoto2's virtual camera lists an empty folder as holding a folder
// named "", which, walked, lists it again without end.
bool addressable(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// An object's identifier is its path. One that is not valid UTF-8 (libgphoto2's names are bytes) reads "%"
// followed by the path with each byte from 0x80 and each "%" as "%HH": it stays text across the bridge and
// names the one file. Paths begin with "/", so the two forms never meet.
std::u16string objectIdOf(const std::string &path)
{
    if (!NameTextOf(NameToUtf16(path)).escaped)
        return Utf8ToUtf16(path);
    std::string id = "%";
    char hex[4];
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || c == '%') {
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            id += hex;
        } else {
            id += c;
        }
    }
    return Utf8ToUtf16(id);
}

std::string pathOf(const std::u16string &objectId)
{
    const std::string id = Utf16ToUtf8(objectId);
    if (id.empty() || id[0] != '%')
        return id;
    std::string path;
    for (std::size_t i = 1; i < id.size(); ++i) {
        unsigned byte = 0;
        if (id[i] == '%' && i + 2 < id.size() && std::sscanf(id.c_str() + i + 1, "%2X", &byte) == 1) {
            path += static_cast<char>(byte);
            i += 2;
        } else {
            path += id[i];
        }
    }
    return path;
}

// "/a/b" -> {"/a", "b"}; "/a" -> {"/", "a"}.
std::pair<std::string, std::string> splitPath(const std::string &path)
{
    // Expects a path with at least one slash, which kindOf checks before a path gets here. With
    // the slash at position 0 the part before it is empty, so the top folder has to be named
    // explicitly.
    const std::size_t slash = path.rfind('/');
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Hands out a list that was complete when the enumerator was made. It owns its copy of the
// identifiers, so later changes on the camera do not show and Next never talks to it.
class ListEnumerator final : public ObjectIdEnumerator {
public:
    explicit ListEnumerator(std::vector<std::u16string> ids) : m_ids(std::move(ids)) {}
    HResult Next(std::uint32_t requested, std::u16string *ids, std::uint32_t &fetched) override
    {
        fetched = 0;
        while (fetched < requested && m_next < m_ids.size())
            ids[fetched++] = m_ids[m_next++];
        // kFalse means fewer than requested, the usual sign of the end. Five identifiers fetched
        // two at a time give 2, 2 and then 1 with kFalse; four give 2 and 2 with kOk, and only a
        // third call returns 0 with kFalse.
        return fetched == requested ? hr::kOk : hr::kFalse;
    }

private:
    std::vector<std::u16string> m_ids;
    std::size_t m_next = 0;
};

// The names in one libgphoto2 listing of `folder`.
int listNames(CameraSession &session, const std::string &folder, bool folders, std::vector<std::string> &names)
{
    // The listing is made, read and freed within one use() of the session. Names are appended to
    // what `names` already holds, and only once the camera's listing has succeeded.
    return session.use([&](Camera *camera, GPContext *context) {
        CameraList *list = nullptr;
        int result = gp_list_new(&list);
        if (result < GP_OK)
            return result;
        result = folders ? gp_camera_folder_list_folders(camera, folder.c_str(), list, context)
                         : gp_camera_folder_list_files(camera, folder.c_str(), list, context);
        for (int i = 0; result >= GP_OK && i < gp_list_count(list); ++i) {
            // The name belongs to the list, so it is copied into `names` before the list is freed.
            // An entry whose name cannot be read is passed over without failing the listing.
            const char *name = nullptr;
            if (gp_list_get_name(list, i, &name) >= GP_OK && name)
                names.emplace_back(name);
        }
        gp_list_free(list);
        return result;
    });
}

// The camera's own MIME type comes first, and the extension decides when that is absent or neither
// image nor video. "IMG_0001.MOV" without a type gives "mov" and so a video; a name without a dot
// gives an empty extension, which matches nothing and ends as unspecified.
Guid contentTypeOf(const CameraFileInfo &info, const std::string &name)
{
    // Members of CameraFileInfo carry meaning only when their bit is set in `fields`, which is why
    // each use here tests the bit first.
    if (info.file.fields & GP_FILE_INFO_TYPE) {
        const std::string_view mime(info.file.type);
        if (mime.starts_with("image/"))
            return content_type::kImage;
        if (mime.starts_with("video/"))
            return content_type::kVideo;
    }
    const std::size_t dot = name.rfind('.');
    const std::u16string extension = dot == std::string::npos ? u"" : LowerUnits(Utf8ToUtf16(name.substr(dot + 1)));
    static const std::u16string_view images[] = {u"heic", u"heif", u"jpg", u"jpeg", u"dng", u"gif", u"tif", u"tiff", u"png"};
    static const std::u16string_view videos[] = {u"mov", u"mp4", u"m4v"};
    if (std::find(std::begin(images), std::end(images), extension) != std::end(images))
        return content_type::kImage;
    if (std::find(std::begin(videos), std::end(videos), extension) != std::end(videos))
        return content_type::kVideo;
    return content_type::kUnspecified;
}

// Cameras keep local wall-clock time; libgphoto2 hands it over as a time_t made in the local zone,
// so the local calendar fields are what the camera reported.
std::optional<OleDate> oleDateOf(std::time_t time)
{
    std::tm local{};
    if (!localtime_r(&time, &local))
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and
    // becomes 2024 and 3. A leap second, 60 in std::tm, is lowered to 59, the highest second a
    // SYSTEMTIME has room for.
    const SystemTime fields{static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
                            static_cast<std::uint16_t>(local.tm_mday),         static_cast<std::uint16_t>(local.tm_hour),
                            static_cast<std::uint16_t>(local.tm_min),          static_cast<std::uint16_t>(std::min(local.tm_sec, 59))};
    double days = 0;
    if (!SystemTimeToVariantTime(fields, days))
        return std::nullopt;
    return OleDate{days};
}

// Keeps `values` to the keys the caller asked for. A property an object does not have is simply
// left out, so callers must expect asked-for keys to be missing.
void setIfAsked(const KeyCollection &keys, PropertyValues &values, PropertyKey key, PropertyValue value)
{
    if (keys.contains(key))
        (void)values.SetValue(key, std::move(value));
}

} // namespace

// Nothing is asked of the camera here; storages and kinds are looked up when first needed. The
// desired access is kept for deleteObject, which refuses without the write bit.
CameraConnection::CameraConnection(std::u16string deviceId, std::shared_ptr<CameraSession> session,
                                   std::uint32_t desiredAccess, std::u16string deviceName)
    : m_lease(std::move(deviceId), std::move(session)), m_deviceName(std::move(deviceName)), m_desiredAccess(desiredAccess)
{
}

// 0 stands for a lease that has no session.
std::uint64_t CameraConnection::sessionNumber() const
{
    const std::shared_ptr<CameraSession> session = m_lease.session();
    return session ? session->number() : 0;
}

// Asks the camera once and then answers from the cache until onReadOnlyStorage drops it. A failure
// is not cached, so the next call asks again. The result points into m_storages and is not a copy:
// resetting the cache ends its life.
HResult CameraConnection::storages(const std::vector<Storage> *&result)
{
    // Held during the camera call as well, so that two threads arriving at an empty cache do not
    // both ask.
    std::lock_guard lock(m_mutex);
    if (!m_storages) {
        CameraStorageInformation *infos = nullptr;
        int count = 0;
        const int status = m_lease.session()->use([&](Camera *camera, GPContext *context) {
            return gp_camera_get_storageinfo(camera, &infos, &count, context);
        });
        std::vector<Storage> found;
        if (status == GP_ERROR_NOT_SUPPORTED) {
            // A driver that cannot describe its storage has one, at the top of its tree.
            found.push_back({"/", std::u16string(kDefaultStorageName)});
        } else if (status < GP_OK) {
            return HResultFromGPhoto(status);
        }
        for (int i = 0; i < count; ++i) {
            const CameraStorageInformation &info = infos[i];
            // A storage without a base directory is taken to start at the top of the tree. The
            // path becomes the storage's identifier, so it must not be empty.
            std::string path = (info.fields & GP_STORAGEINFO_BASE) && info.basedir[0] ? info.basedir : "/";
            if (path == kUntrustedPlaceholderStorage)
                continue;
            // The name comes from the first source that has one: description, label, then the last
            // part of the path, so "/store_00010001" without texts is shown as "store_00010001".
            // Only a storage at "/" can be left without a name here, and it gets the default one.
            std::string name;
            if ((info.fields & GP_STORAGEINFO_DESCRIPTION) && info.description[0])
                name = info.description;
            else if ((info.fields & GP_STORAGEINFO_LABEL) && info.label[0])
                name = info.label;
            else if (path != "/")
                name = splitPath(path).second;
            // Only an explicit read-only access counts. A storage whose access is not stated, or
            // is read-only with deletion allowed, is not marked.
            const bool readOnly = (info.fields & GP_STORAGEINFO_ACCESS) && info.access == GP_STORAGEINFO_AC_READONLY;
            found.push_back({path, name.empty() ? std::u16string(kDefaultStorageName) : Utf8ToUtf16(name), readOnly});
        }
        // libgphoto2 leaves the array to the caller to free. It is still null when the driver does
        // not support the call, which free accepts.
        std::free(infos);
        m_storages = std::move(found);
    }
    result = &*m_storages;
    return hr::kOk;
}

bool CameraConnection::onReadOnlyStorage(const std::string &path, bool fresh)
{
    // Dropping the cache makes storages() below ask the camera again. The lock needs its own block
    // because storages() takes the same mutex.
    if (fresh) {
        std::lock_guard lock(m_mutex);
        m_storages.reset();
    }
    const std::vector<Storage> *all = nullptr;
    // A storage list that cannot be had counts as no objection.
    if (Failed(storages(all)))
        return false;
    return std::any_of(all->begin(), all->end(), [&](const Storage &s) {
        // The slash added to the storage's path keeps "/store_1" from matching a file in
        // "/store_10". A storage at "/" holds every path and is tested separately, since "/" plus
        // a slash would match none.
        return s.readOnly && (s.path == "/" || path.starts_with(s.path + "/"));
    });
}

// E_ACCESSDENIED when the file's protection or its storage's access forbids deleting it.
HResult CameraConnection::deletionRefusal(const std::string &path, bool fresh)
{
    CameraFileInfo info{};
    // Only a stated protection refuses. When the information cannot be read or says nothing about
    // permissions, the storage's access decides alone.
    if (Succeeded(fileInfo(path, info)) && (info.file.fields & GP_FILE_INFO_PERMISSIONS) &&
        !(info.file.permissions & GP_FILE_PERM_DELETE))
        return hr::kAccessDenied;
    return onReadOnlyStorage(path, fresh) ? hr::kAccessDenied : hr::kOk;
}

// Expects `info` zeroed by the caller, so that `fields` claims nothing the camera did not fill in.
HResult CameraConnection::fileInfo(const std::string &path, CameraFileInfo &info)
{
    const auto [folder, name] = splitPath(path);
    return HResultFromGPhoto(m_lease.session()->use([&](Camera *camera, GPContext *context) {
        return gp_camera_file_get_info(camera, folder.c_str(), name.c_str(), &info, context);
    }));
}

// Looks in the storage list, then in the kinds seen earlier, and asks the camera last, since that
// costs a round trip. Storages come first because a storage's path can also turn up as a plain
// folder in a listing of "/".
HResult CameraConnection::kindOf(const std::string &path, Kind &kind)
{
    if (path.empty() || path[0] != '/')
        return hr::kFileNotFound;
    const std::vector<Storage> *all = nullptr;
    if (HResult status = storages(all); Failed(status))
        return status;
    if (std::any_of(all->begin(), all->end(), [&](const Storage &s) { return s.path == path; })) {
        kind = Kind::Storage;
        return hr::kOk;
    }
    {
        // Locked only for the lookup: the camera calls below can be slow and must not hold up
        // other users of the caches.
        std::lock_guard lock(m_mutex);
        if (auto it = m_kinds.find(path); it != m_kinds.end()) {
            kind = it->second;
            return hr::kOk;
        }
    }
    // An identifier from an earlier connection: ask the camera what it names.
    CameraFileInfo info{};
    const HResult asFile = fileInfo(path, info);
    if (Succeeded(asFile)) {
        kind = Kind::File;
    } else {
        // The camera gives no file information for a folder, so a folder is recognised by its name
        // in its parent's listing. For "/store_00010001/DCIM" that means looking for "DCIM" among
        // the folders of "/store_00010001".
        const auto [folder, name] = splitPath(path);
        std::vector<std::string> folders;
        const int listed = listNames(*m_lease.session(), folder, true, folders);
        // A listing that failed is reported with its own error. If it succeeded without the name,
        // the path is neither file nor folder, and the earlier error from asking for it as a file
        // is returned.
        if (listed < GP_OK || std::find(folders.begin(), folders.end(), name) == folders.end())
            return listed < GP_OK ? HResultFromGPhoto(listed) : asFile;
        kind = Kind::Folder;
    }
    std::lock_guard lock(m_mutex);
    m_kinds[path] = kind;
    return hr::kOk;
}

HResult CameraConnection::children(const std::string &path, std::vector<std::u16string> &ids)
{
    std::vector<std::string> folders;
    std::vector<std::string> files;
    if (int result = listNames(*m_lease.session(), path, true, folders); result < GP_OK)
        return HResultFromGPhoto(result);
    if (int result = listNames(*m_lease.session(), path, false, files); result < GP_OK)
        return HResultFromGPhoto(result);
    std::lock_guard lock(m_mutex);
    for (const auto &name : folders) {
        if (!addressable(name))
            continue;
        const std::string child = joinPath(path, name);
        m_kinds[child] = Kind::Folder;
        ids.push_back(objectIdOf(child));
    }
    for (const auto &name : files) {
        if (!addressable(name))
            continue;
        const std::string child = joinPath(path, name);
        m_kinds[child] = Kind::File;
        ids.push_back(objectIdOf(child));
    }
    return hr::kOk;
}

HResult CameraConnection::enumerateChildren(const std::u16string &parentId, std::unique_ptr<ObjectIdEnumerator> &enumerator)
{
    std::vector<std::u16string> ids;
    if (parentId == kRootId) {
        const std::vector<Storage> *all = nullptr;
        if (HResult status = storages(all); Failed(status))
            return status;
        for (const Storage &storage : *all)
            ids.push_back(Utf8ToUtf16(storage.path));
    } else {
        const std::string path = pathOf(parentId);
        Kind kind{};
        if (HResult status = kindOf(path, kind); Failed(status))
            return status;
        if (kind != Kind::File) {
            if (HResult status = children(path, ids); Failed(status))
                return status;
        }
    }
    enumerator = std::make_unique<ListEnumerator>(std::move(ids));
    return hr::kOk;
}

HResult CameraConnection::getValues(const std::u16string &objectId, const KeyCollection &keys, PropertyValues &values)
{
    if (objectId == kRootId) {
        setIfAsked(keys, values, PropertyKey::ObjectName, m_deviceName);
        setIfAsked(keys, values, PropertyKey::ContentType, content_type::kFunctionalObject);
        return hr::kOk;
    }
    const std::string path = pathOf(objectId);
    Kind kind{};
    if (HResult status = kindOf(path, kind); Failed(status))
        return status;
    if (kind == Kind::Storage) {
        const std::vector<Storage> *all = nullptr;
        (void)storages(all);
        const auto storage = std::find_if(all->begin(), all->end(), [&](const Storage &s) { return s.path == path; });
        setIfAsked(keys, values, PropertyKey::ObjectName, storage->name);
        setIfAsked(keys, values, PropertyKey::ContentType, content_type::kFunctionalObject);
        return hr::kOk;
    }
    const std::string name = splitPath(path).second;
    setIfAsked(keys, values, PropertyKey::ObjectName, NameToUtf16(name));
    setIfAsked(keys, values, PropertyKey::OriginalFileName, NameToUtf16(name));
    if (kind == Kind::Folder) {
        setIfAsked(keys, values, PropertyKey::ContentType, content_type::kFolder);
        return hr::kOk;
    }
    CameraFileInfo info{};
    if (HResult status = fileInfo(path, info); Failed(status))
        return status;
    setIfAsked(keys, values, PropertyKey::ContentType, contentTypeOf(info, name));
    if (info.file.fields & GP_FILE_INFO_SIZE)
        setIfAsked(keys, values, PropertyKey::Size, static_cast<std::uint64_t>(info.file.size));
    if (info.file.fields & GP_FILE_INFO_MTIME) {
        // Cameras keep one time per file: it serves as both dates.
        if (const auto date = oleDateOf(info.file.mtime)) {
            setIfAsked(keys, values, PropertyKey::DateCreated, *date);
            setIfAsked(keys, values, PropertyKey::DateModified, *date);
        }
    }
    if ((info.file.fields & GP_FILE_INFO_PERMISSIONS) && keys.contains(PropertyKey::CanDelete)) {
        const bool deletable = (info.file.permissions & GP_FILE_PERM_DELETE) && !onReadOnlyStorage(path);
        setIfAsked(keys, values, PropertyKey::CanDelete, deletable);
    }
    return hr::kOk;
}

HResult CameraConnection::openStream(const std::u16string &objectId, std::uint32_t &optimalBufferSize,
                                     std::unique_ptr<ObjectStream> &stream)
{
    const std::string path = pathOf(objectId);
    Kind kind{};
    if (objectId == kRootId)
        return hr::kInvalidArgument;
    if (HResult status = kindOf(path, kind); Failed(status))
        return status;
    if (kind != Kind::File)
        return hr::kInvalidArgument; // containers have no data
    CameraFileInfo info{};
    if (HResult status = fileInfo(path, info); Failed(status))
        return status;
    std::optional<std::uint64_t> size;
    if (info.file.fields & GP_FILE_INFO_SIZE)
        size = info.file.size;
    const auto [folder, name] = splitPath(path);
    optimalBufferSize = kAdvisedBufferSize;
    stream = std::make_unique<CameraObjectStream>(std::make_unique<CameraObjectSource>(m_lease.session(), folder, name), size,
                                                  ScratchFolder());
    return hr::kOk;
}

HResult CameraConnection::openThumbnail(const std::u16string &objectId, std::unique_ptr<ObjectStream> &stream)
{
    if (objectId == kRootId)
        return hr::kNotSupported;
    const std::string path = pathOf(objectId);
    Kind kind{};
    if (HResult status = kindOf(path, kind); Failed(status))
        return status;
    if (kind != Kind::File)
        return hr::kNotSupported;
    CameraFileInfo info{};
    if (HResult status = fileInfo(path, info); Failed(status))
        return status;
    // A PTP device names the size of an object's thumbnail, 0 when it has none. Asked for one all the same, the
    // device refuses ("no thumbnail present") with a code ptp2 reports as a generic failure, as the EXIF search of
    // a driver without previews does for a file without one: without a named size, that refusal means "none".
    const bool namesThumbnail = (info.preview.fields & GP_FILE_INFO_SIZE) && info.preview.size > 0;
    CameraFile *file = nullptr;
    if (int result = gp_file_new(&file); result < GP_OK)
        return HResultFromGPhoto(result);
    const auto [folder, name] = splitPath(path);
    const int result = m_lease.session()->use([&](Camera *camera, GPContext *context) {
        return gp_camera_file_get(camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_PREVIEW, file, context);
    });
    std::string bytes;
    if (result >= GP_OK) {
        const char *data = nullptr;
        unsigned long size = 0;
        if (gp_file_get_data_and_size(file, &data, &size) >= GP_OK && data)
            bytes.assign(data, size);
    }
    gp_file_unref(file);
    if (result == GP_ERROR_NOT_SUPPORTED || (!namesThumbnail && (result == GP_ERROR || result == GP_ERROR_CORRUPTED_DATA)))
        return hr::kNotSupported;
    if (result < GP_OK)
        return HResultFromGPhoto(result);
    stream = std::make_unique<MemoryStream>(std::move(bytes));
    return hr::kOk;
}

HResult CameraConnection::deleteObject(const std::u16string &objectId)
{
    if (!(m_desiredAccess & kGenericWrite))
        return hr::kAccessDenied;
    if (objectId == kRootId)
        return hr::kAccessDenied;
    const std::string path = pathOf(objectId);
    Kind kind{};
    if (HResult status = kindOf(path, kind); Failed(status))
        return status;
    if (kind != Kind::File)
        return hr::kNotImplemented; // only files are ever deleted
    CameraFileInfo info{};
    if (HResult status = fileInfo(path, info); Failed(status))
        return status;
    // libgphoto2 checks neither a file's protection nor its storage's access before deleting it.
    if (HResult refusal = deletionRefusal(path, false); Failed(refusal))
        return refusal;
    const auto [folder, name] = splitPath(path);
    const int result = m_lease.session()->use([&](Camera *camera, GPContext *context) {
        return gp_camera_file_delete(camera, folder.c_str(), name.c_str(), context);
    });
    // The ptp2 driver turns a device's refusals (access denied, object write-protected, store
    // read-only) into its generic error: ask the device again whether deletion is allowed, so that a
    // refusal reads as one and is not retried for every later file.
    if (result == GP_ERROR) {
        if (HResult refusal = deletionRefusal(path, true); Failed(refusal))
            return refusal;
    }
    if (result < GP_OK)
        return HResultFromGPhoto(result);
    std::lock_guard lock(m_mutex);
    m_kinds.erase(path);
    return hr::kOk;
}

} // namespace tarvane::devices::gphoto2
