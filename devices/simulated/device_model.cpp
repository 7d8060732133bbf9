/*
 * Plays a phone for the device layer: it serves two trees of files, the storage and the objects
 * beside it under the device's root, and adds the delays and failures its settings ask for.
 * DeviceModel holds what outlasts a connection: the id table, the session, the counters and the
 * disconnected flag. Its open() hands out a connection, which turns an object id into a key, and
 * the key into a tree and a path, before it lists, describes, reads or deletes. Connections,
 * enumerators and streams share ownership of the model, so it outlives them. A connection keeps
 * the settings it was opened with, so replaced settings reach only connections opened later.
 */
#include "devices/simulated/device_model.h"

#include "devices/memory_stream.h"
#include "devices/simulated/preview_picture.h"
#include "devices/unicode.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <iterator>
#include <string_view>
#include <thread>

namespace tarvane::devices::simulated {
namespace {

// Has no entry in the id table. Calls that accept the device itself compare with this text before
// they ask objectKey, which refuses it for not starting with 'o'.
const std::u16string kRootId = u"DEVICE";
// A key is a tree letter, 's' for the storage or 'r' for the root tree, followed by the path in
// that tree. The storage itself is the letter with an empty path, so a key shorter than two
// characters names no file or folder inside a tree.
const std::string kStorageKey = "s";
constexpr char16_t kStorageName[] = u"Internal Storage";

// Judges by the text after the last dot, whatever the file contains: "IMG_1.HEIC" becomes "heic"
// and gives kImage, while "notes" and "notes." give kUnspecified.
Guid fileContentType(const std::string &name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return content_type::kUnspecified;
    std::string extension = name.substr(dot + 1);
    // Lowers A to Z by hand, so the result does not depend on the locale; other bytes stay as they
    // are.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    // Plain arrays: nothing a worker thread reads is destroyed when the program ends.
    static constexpr std::string_view images[] = {"heic", "heif", "jpg", "jpeg", "dng", "gif", "tif", "tiff", "png"};
    static constexpr std::string_view videos[] = {"mov", "mp4", "m4v"};
    if (std::find(std::begin(images), std::end(images), extension) != std::end(images))
        return content_type::kImage;
    if (std::find(std::begin(videos), std::end(videos), extension) != std::end(videos))
        return content_type::kVideo;
    return content_type::kUnspecified;
}

bool contains(const std::vector<std::string> &paths, const std::string &path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The last part of a path: "DCIM/100/a.jpg" gives "a.jpg", and a path without a slash comes back
// whole.
std::string nameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Walks a list of ids taken when the listing began, so children added to the tree later do not
// appear. The constructor and destructor keep liveEnumerators in balance, which is why copying is
// ruled out.
class SimulatedEnumerator final : public ObjectIdEnumerator {
public:
    SimulatedEnumerator(std::shared_ptr<DeviceModel> model, std::vector<std::u16string> ids,
                        std::optional<std::uint32_t> breaksAfter)
        : m_model(std::move(model)), m_ids(std::move(ids)), m_breaksAfter(breaksAfter)
    {
        m_model->record([](SimulatedDeviceStats &s) { ++s.liveEnumerators; });
    }
    ~SimulatedEnumerator() override
    {
        m_model->record([](SimulatedDeviceStats &s) { --s.liveEnumerators; });
    }
    SimulatedEnumerator(const SimulatedEnumerator &) = delete;
    SimulatedEnumerator &operator=(const SimulatedEnumerator &) = delete;

    // With 5 ids and batches of 2, the calls fetch 2, 2 and 1, the last with S_FALSE. If the
    // listing breaks after 3, they fetch 2 and then 1, both with S_OK, and the third call fails.
    // The caller's array must have room for the requested number of ids.
    HResult Next(std::uint32_t requested, std::u16string *ids, std::uint32_t &fetched) override
    {
        fetched = 0;
        if (m_model->disconnected())
            return hr::kNotConnected;
        // A listing that breaks off delivers its first children, then fails where it broke.
        const bool breaks = m_breaksAfter && *m_breaksAfter < m_ids.size();
        // A break at or beyond the number of children has no effect; a break after 0 makes the
        // first call fail.
        const std::size_t limit = breaks ? *m_breaksAfter : m_ids.size();
        if (breaks && m_position >= limit)
            return hr::kGeneralFailure;
        const std::size_t end = std::min(limit, m_position + requested);
        for (; m_position < end; ++m_position)
            ids[fetched++] = m_ids[m_position];
        // A batch cut short by the break still answers S_OK: S_FALSE would tell the caller that
        // the list is complete, and it would not come back to meet the failure.
        return fetched == requested || breaks ? hr::kOk : hr::kFalse;
    }

private:
    std::shared_ptr<DeviceModel> m_model;
    std::vector<std::u16string> m_ids;
    std::optional<std::uint32_t> m_breaksAfter;
    std::size_t m_position = 0;
};

// Delivers a file's bytes through the tree's reader and applies the read faults. It holds the
// settings itself, so they stay valid even when the model's are replaced during the read.
class SimulatedStream final : public ObjectStream {
public:
    // `storagePath` names the object for readTimeouts; empty for one beside the storage.
    SimulatedStream(std::shared_ptr<DeviceModel> model, std::shared_ptr<const DeviceSettings> settings,
                    std::unique_ptr<ContentReader> reader, std::uint64_t size, std::string storagePath)
        : m_model(std::move(model)), m_settings(std::move(settings)), m_reader(std::move(reader)), m_size(size),
          m_storagePath(std::move(storagePath)), m_started(std::chrono::steady_clock::now())
    {
        m_model->record([](SimulatedDeviceStats &s) { ++s.liveStreams; });
    }
    ~SimulatedStream() override
    {
        m_model->record([](SimulatedDeviceStats &s) { --s.liveStreams; });
    }
    SimulatedStream(const SimulatedStream &) = delete;
    SimulatedStream &operator=(const SimulatedStream &) = delete;

    // The faults are checked before the reader is touched, so a read that times out or fails by a
    // fault moves neither the reader nor m_offset.
    HResult Read(void *buffer, std::uint32_t size, std::uint32_t &read) override
    {
        read = 0;
        if (m_model->disconnected())
            return hr::kNotConnected;
        // With endReadAfterBytes at 1000 and 900 bytes delivered, a request for 256 shrinks to
        // 100, and the next one to 0. The inner min keeps the unsigned subtraction from wrapping.
        const SimulatedFaults &faults = m_settings->faults;
        // A stream cut short ends as if the object were that long: a read of nothing, no error.
        if (faults.endReadAfterBytes)
            size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, *faults.endReadAfterBytes - std::min(m_offset, *faults.endReadAfterBytes)));
        // What this read can yield, going by the size measured at opening. It is 0 at the end of
        // the file, so the two byte limits below do not turn a normal end into an error.
        const std::uint64_t deliverable = std::min<std::uint64_t>(size, m_size > m_offset ? m_size - m_offset : 0);
        // A read that would cross the limit fails whole instead of delivering the part before it:
        // with a limit of 1000 and 900 delivered, 100 more pass and 101 do not. timesOut comes
        // last because it uses up one of the file's timeouts, which must happen only when the read
        // really times out.
        if (deliverable > 0 && m_offset + deliverable > faults.readTimeoutAfterBytes && timesOut(faults)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.readStallMs));
            return hr::kSemTimeout;
        }
        if (faults.failReadAfterBytes && deliverable > 0 && m_offset + deliverable > *faults.failReadAfterBytes)
            return faults.failReadHresult;
        const HResult status = m_reader->read(buffer, size, read);
        if (Failed(status))
            return status;
        m_offset += read;
        pace();
        // The first read that yields nothing counts the file as read; m_ended keeps further reads
        // at the end from counting it again.
        const bool ended = read == 0 && !m_ended;
        m_ended = m_ended || read == 0;
        bool unplug = false;
        m_model->record([&](SimulatedDeviceStats &s) {
            ++s.reads;
            if (ended)
                ++s.filesRead;
            unplug = (faults.disconnectAfterReads && s.reads >= *faults.disconnectAfterReads)
                || (faults.disconnectAfterFiles && s.filesRead >= *faults.disconnectAfterFiles);
        });
        // The callback only notes that the device is to go; disconnect(), which takes the model's
        // mutex, runs after record has returned. The read that triggers it still succeeds with its
        // bytes, and the next call finds the device gone.
        if (unplug)
            m_model->disconnect();
        return hr::kOk;
    }

private:
    // The timeouts already taken are counted in the model by path, so a file opened anew goes on
    // with the same allowance instead of starting over.
    bool timesOut(const SimulatedFaults &faults) const
    {
        if (m_storagePath.empty())
            return false;
        const auto limit = faults.readTimeouts.find(m_storagePath);
        return limit != faults.readTimeouts.end() && m_model->takeReadTimeout(m_storagePath, limit->second);
    }

    // Holds the reader back so that the bytes delivered so far took as long as the speed limit says.
    void pace() const
    {
        // The limit covers the whole stream, not each read: at 25 MB/s, 50,000,000 bytes are due 2
        // seconds after the stream was made. A reader already behind that time does not wait. Zero
        // or less means no limit.
        const double mbps = m_settings->faults.readSpeedMBps;
        if (mbps <= 0)
            return;
        const auto due = m_started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(static_cast<double>(m_offset) / (mbps * 1e6)));
        std::this_thread::sleep_until(due);
    }

    std::shared_ptr<DeviceModel> m_model;
    std::shared_ptr<const DeviceSettings> m_settings;
    std::unique_ptr<ContentReader> m_reader;
    std::uint64_t m_size;
    std::string m_storagePath;
    std::uint64_t m_offset = 0;
    bool m_ended = false;
    std::chrono::steady_clock::time_point m_started;
};

// A picture file larger than this gets no preview: it would be read whole into memory to make one.
constexpr std::uint64_t kLargestPictureFile = 256ull * 1024 * 1024;

// Reads until the reader yields nothing, because the measured size is only a first guess. For a
// file of 100 bytes the first read fills the buffer, which then grows by 64 KiB so that another
// read can find the end, and is finally trimmed to 100.
HResult readWhole(StorageTree &tree, const std::string &path, std::uint64_t size, std::string &bytes)
{
    std::unique_ptr<ContentReader> reader;
    if (HResult status = tree.openFile(path, reader); Failed(status))
        return status;
    bytes.resize(size);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(filled + 64 * 1024); // the file may have grown since it was measured
        std::uint32_t read = 0;
        // Capped at 1 GiB so that the room left fits the reader's 32-bit size.
        const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        if (HResult status = reader->read(bytes.data() + filled, room, read); Failed(status))
            return status;
        if (read == 0)
            break;
        filled += read;
        // The caller has already refused files measured above the limit; this catches one that
        // grew past it while being read.
        if (filled > kLargestPictureFile)
            return hr::kNotSupported;
    }
    bytes.resize(filled);
    return hr::kOk;
}

// A preview made whole before it is handed over; it vanishes with the device as every stream does.
class PreviewStream final : public MemoryStream {
public:
    // Counts among liveStreams as a file's stream does, but its reads are not added to reads or
    // filesRead, and no speed limit or read timeout applies to them.
    PreviewStream(std::shared_ptr<DeviceModel> model, std::string bytes) : MemoryStream(std::move(bytes)), m_model(std::move(model))
    {
        m_model->record([](SimulatedDeviceStats &s) { ++s.liveStreams; });
    }
    ~PreviewStream() override
    {
        m_model->record([](SimulatedDeviceStats &s) { --s.liveStreams; });
    }
    PreviewStream(const PreviewStream &) = delete;
    PreviewStream &operator=(const PreviewStream &) = delete;

    HResult Read(void *buffer, std::uint32_t size, std::uint32_t &read) override
    {
        read = 0;
        return m_model->disconnected() ? hr::kNotConnected : MemoryStream::Read(buffer, size, read);
    }

private:
    std::shared_ptr<DeviceModel> m_model;
};

// One opening of the device. It holds no table of its own: ids are resolved through the model, so
// an id obtained on one connection works on another.
class SimulatedConnection final : public DeviceConnection {
public:
    SimulatedConnection(std::shared_ptr<DeviceModel> model, std::uint32_t desiredAccess)
        : m_model(std::move(model)), m_settings(m_model->settings()), m_desiredAccess(desiredAccess),
          m_session(m_model->joinSession())
    {
        m_model->record([](SimulatedDeviceStats &s) { ++s.liveConnections; });
    }
    ~SimulatedConnection() override
    {
        leaveSession();
        m_model->record([](SimulatedDeviceStats &s) { --s.liveConnections; });
    }
    SimulatedConnection(const SimulatedConnection &) = delete;
    SimulatedConnection &operator=(const SimulatedConnection &) = delete;

    HResult interfaceStatus(DeviceInterface which) override
    {
        if (m_model->disconnected())
            return hr::kNotConnected;
        const SimulatedFaults &faults = m_settings->faults;
        // Each interface has its own optional fault; without one the interface is available.
        const std::optional<HResult> &fault = which == DeviceInterface::Content      ? faults.contentHresult
                                              : which == DeviceInterface::Properties ? faults.propertiesHresult
                                                                                     : faults.transferHresult;
        return fault.value_or(hr::kOk);
    }

    // The device's children are the storage, listed first, and the top level of the root tree. For
    // another parent, the letter of its key picks the tree and the rest is the folder to list. The
    // listing faults apply to the storage tree only.
    HResult enumerateChildren(const std::u16string &parentId, std::unique_ptr<ObjectIdEnumerator> &enumerator) override
    {
        if (m_model->disconnected())
            return hr::kNotConnected;
        const SimulatedFaults &faults = m_settings->faults;
        std::vector<std::u16string> ids;
        std::optional<std::uint32_t> breaksAfter;
        if (parentId == kRootId) {
            if (!faults.noStorage)
                ids.push_back(m_model->objectId(kStorageKey));
            HResult status = appendChildren(m_model->root(), 'r', std::string(), ids);
            if (Failed(status))
                return status;
        } else {
            const auto key = m_model->objectKey(parentId);
            if (!key || key->empty())
                return hr::kFileNotFound;
            const char tree = (*key)[0];
            const std::string path = key->substr(1);
            if (tree == 's') {
                if (contains(faults.unlistableFolders, path))
                    return hr::kFail;
                if (auto it = faults.listingBreaksAfter.find(path); it != faults.listingBreaksAfter.end())
                    breaksAfter = it->second;
            }
            // emptyStorage hides only the top level of the storage: a folder inside it whose id is
            // already known still lists its children.
            if (!(tree == 's' && path.empty() && faults.emptyStorage)) {
                HResult status = appendChildren(tree == 's' ? m_model->storage() : m_model->root(), tree, path, ids);
                if (Failed(status))
                    return status;
            }
        }
        enumerator = std::make_unique<SimulatedEnumerator>(m_model, std::move(ids), breaksAfter);
        m_model->record([](SimulatedDeviceStats &s) { ++s.enumerations; });
        return hr::kOk;
    }

    // A property the object lacks is left out and the call still succeeds, so the caller learns of
    // it from the typed getter, which fails with hr::kNotFound.
    HResult getValues(const std::u16string &objectId, const KeyCollection &keys, PropertyValues &values) override
    {
        if (m_model->disconnected())
            return hr::kNotConnected;
        if (objectId == kRootId) {
            setIfAsked(keys, values, PropertyKey::ObjectName, Utf8ToUtf16(m_settings->friendlyName));
            setIfAsked(keys, values, PropertyKey::ContentType, content_type::kFunctionalObject);
            return hr::kOk;
        }
        const auto key = m_model->objectKey(objectId);
        if (!key || key->empty())
            return hr::kFileNotFound;
        // The device and the storage answer without this delay; it is paid once per call for an
        // object in either tree.
        if (const std::uint32_t delay = m_settings->faults.describeDelayMs; delay > 0 && *key != kStorageKey)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (*key == kStorageKey) {
            setIfAsked(keys, values, PropertyKey::ObjectName, std::u16string(kStorageName));
            setIfAsked(keys, values, PropertyKey::ContentType, content_type::kFunctionalObject);
            return hr::kOk;
        }
        const bool inStorage = (*key)[0] == 's';
        const std::string path = key->substr(1);
        if (inStorage && contains(m_settings->faults.unreadableObjects, path))
            return hr::kGeneralFailure;
        // Such an object still gives its names: the call fails only when some other property is
        // asked for along with them or alone.
        if (inStorage && contains(m_settings->faults.unreadableDetails, path) && asksBeyondTheName(keys))
            return hr::kGeneralFailure;
        ObjectFacts facts;
        if (HResult status = (inStorage ? m_model->storage() : m_model->root()).facts(path, facts); Failed(status))
            return status;
        // The overrides are looked up by storage path, so an object of the root tree with the same
        // path must not receive them.
        if (inStorage)
            applyDateOverrides(path, facts);
        const std::string name = nameOf(path);
        // Names are the fixture's file names on disk: bytes, kept whole where they are not valid UTF-8.
        setIfAsked(keys, values, PropertyKey::ObjectName, NameToUtf16(name));
        setIfAsked(keys, values, PropertyKey::OriginalFileName, NameToUtf16(facts.originalFileName.value_or(name)));
        // The type follows the name in the tree, even when the object reports a different original
        // file name.
        setIfAsked(keys, values, PropertyKey::ContentType, facts.isFolder ? content_type::kFolder : fileContentType(name));
        // An unknown size is left out, not given as 0, which would read as an empty file.
        // reportedSize changes only this answer: openStream still works with the size from the
        // tree.
        if (!facts.isFolder && facts.reportsSize && !m_settings->faults.sizeMissing)
            setIfAsked(keys, values, PropertyKey::Size, m_settings->faults.reportedSize.value_or(facts.size));
        if (facts.created)
            setIfAsked(keys, values, PropertyKey::DateCreated, *facts.created);
        if (facts.modified)
            setIfAsked(keys, values, PropertyKey::DateModified, *facts.modified);
        if (m_settings->faults.canDelete)
            setIfAsked(keys, values, PropertyKey::CanDelete, *m_settings->faults.canDelete);
        return hr::kOk;
    }

    HResult openStream(const std::u16string &objectId, std::uint32_t &optimalBufferSize,
                       std::unique_ptr<ObjectStream> &stream) override
    {
        if (m_model->disconnected())
            return hr::kNotConnected;
        if (m_settings->faults.streamHresult)
            return *m_settings->faults.streamHresult;
        const auto key = m_model->objectKey(objectId);
        // Refuses the storage, whose key is a single letter, as well as unknown ids and the device
        // itself.
        if (!key || key->size() < 2)
            return hr::kFileNotFound;
        const bool inStorage = (*key)[0] == 's';
        StorageTree &tree = inStorage ? m_model->storage() : m_model->root();
        const std::string path = key->substr(1);
        ObjectFacts facts;
        if (HResult status = tree.facts(path, facts); Failed(status))
            return status;
        std::unique_ptr<ContentReader> reader;
        if (HResult status = tree.openFile(path, reader); Failed(status))
            return status;
        // A phone answers an open only after a round trip; the caller's thread waits for it.
        if (const std::uint32_t delay = m_settings->faults.openDelayMs; delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        optimalBufferSize = m_settings->faults.optimalBufferSize;
        // An object of the root tree gets an empty path, since readTimeouts names storage files
        // and an equal path there must not match.
        stream = std::make_unique<SimulatedStream>(m_model, m_settings, std::move(reader), facts.size,
                                                   inStorage ? path : std::string());
        return hr::kOk;
    }

    // A phone keeps a small picture of each photo; this one makes it from the file when asked. The work (reading
    // the file whole, decoding it) runs on the caller's thread, as every call here does: each request of the
    // bridge has a thread of its own.
    HResult openThumbnail(const std::u16string &objectId, std::unique_ptr<ObjectStream> &stream) override
    {
        if (m_model->disconnected())
            return hr::kNotConnected;
        if (m_settings->faults.streamHresult)
            return *m_settings->faults.streamHresult;
        // The device and the storage exist but have no picture, so they answer kNotSupported;
        // kFileNotFound is kept for ids the model does not know.
        if (objectId == kRootId)
            return hr::kNotSupported;
        const auto key = m_model->objectKey(objectId);
        if (!key)
            return hr::kFileNotFound;
        if (key->size() < 2)
            return hr::kNotSupported; // the storage
        StorageTree &tree = (*key)[0] == 's' ? m_model->storage() : m_model->root();
        const std::string path = key->substr(1);
        ObjectFacts facts;
        if (HResult status = tree.facts(path, facts); Failed(status))
            return status;
        // Decided from the name and the measured size, before any byte is read. A file named as a
        // picture that cannot be decoded is refused later, when MakePreviewJpeg gives nothing.
        if (facts.isFolder || fileContentType(nameOf(path)) != content_type::kImage || facts.size > kLargestPictureFile)
            return hr::kNotSupported;
        // A preview set as a fault is handed over as it stands, without reading the file or
        // waiting for openDelayMs.
        if (m_settings->faults.thumbnail) {
            stream = std::make_unique<PreviewStream>(m_model, *m_settings->faults.thumbnail);
            return hr::kOk;
        }
        std::string bytes;
        if (HResult status = readWhole(tree, path, facts.size, bytes); Failed(status))
            return status;
        if (const std::uint32_t delay = m_settings->faults.openDelayMs; delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        std::optional<std::string> preview = MakePreviewJpeg(bytes);
        if (!preview)
            return hr::kNotSupported;
        stream = std::make_unique<PreviewStream>(m_model, std::move(*preview));
        return hr::kOk;
    }

    HResult deleteObject(const std::u16string &objectId) override
    {
        if (m_model->disconnected())
            return hr::kNotConnected;
        // The access asked for at opening decides: a connection opened with kGenericRead alone
        // lacks the kGenericWrite bit and is refused before a delete fault or the id is looked at.
        if (!(m_desiredAccess & kGenericWrite))
            return hr::kAccessDenied;
        if (m_settings->faults.deleteHresult)
            return *m_settings->faults.deleteHresult;
        const auto key = m_model->objectKey(objectId);
        if (!key || key->size() < 2)
            return hr::kFileNotFound;
        // Nothing here takes the id out of the model's table, so it still resolves to its key
        // after the object is gone.
        return ((*key)[0] == 's' ? m_model->storage() : m_model->root()).remove(key->substr(1));
    }

    void close() override
    {
        leaveSession();
        m_model->record([](SimulatedDeviceStats &s) { ++s.closes; });
    }

    // Stays the number joined at opening, even after the model has ended that session; a
    // connection opened after that gets a new number.
    std::uint64_t sessionNumber() const override { return m_session; }

private:
    // A connection leaves its session once: when closed, or when dropped without being closed.
    void leaveSession()
    {
        // exchange lets exactly one call through, so close() followed by the destructor lowers the
        // model's user count once. Lowering it twice would make a session still in use look idle.
        if (!m_left.exchange(true))
            m_model->leaveSession();
    }

    // Children of "DCIM" in the storage get keys such as "sDCIM/a.jpg", and those of its top level
    // "sDCIM". assignIds must build the same form, or one object would end up with two ids.
    HResult appendChildren(StorageTree &tree, char prefix, const std::string &folder, std::vector<std::u16string> &ids)
    {
        std::vector<TreeEntry> children;
        if (HResult status = tree.list(folder, children); Failed(status))
            return status;
        ids.reserve(ids.size() + children.size());
        std::string key(1, prefix);
        for (const auto &child : children) {
            // Cuts the reused key back to its tree letter before the next child is added.
            key.resize(1);
            if (!folder.empty())
                key.append(folder).push_back('/');
            key.append(child.name);
            ids.push_back(m_model->objectId(key));
        }
        return hr::kOk;
    }

    // Created and modified are overridden separately; a date without an override keeps what the
    // tree reported.
    void applyDateOverrides(const std::string &path, ObjectFacts &facts) const
    {
        auto it = m_settings->dates.find(path);
        if (it == m_settings->dates.end())
            return;
        if (it->second.created)
            facts.created = *it->second.created;
        if (it->second.modified)
            facts.modified = *it->second.modified;
    }

    static bool asksBeyondTheName(const KeyCollection &keys)
    {
        return std::any_of(keys.keys().begin(), keys.keys().end(), [](PropertyKey key) {
            return key != PropertyKey::ObjectName && key != PropertyKey::OriginalFileName;
        });
    }

    static void setIfAsked(const KeyCollection &keys, PropertyValues &values, PropertyKey key, PropertyValue value)
    {
        if (keys.contains(key))
            (void)values.SetValue(key, std::move(value));
    }

    // Must stay declared before m_settings and m_session: members are initialised in the order of
    // declaration, and both of those are obtained through it.
    std::shared_ptr<DeviceModel> m_model;
    std::shared_ptr<const DeviceSettings> m_settings;
    std::uint32_t m_desiredAccess;
    std::uint64_t m_session;
    std::atomic_bool m_left = false;
};

// Session numbers are unique in the process, never 0: a device added again starts anew.
std::atomic<std::uint64_t> g_sessionsBegun{0};

} // namespace

DeviceModel::DeviceModel(std::shared_ptr<const DeviceSettings> settings, std::unique_ptr<StorageTree> storage,
                         std::unique_ptr<StorageTree> root)
    : m_settings(std::move(settings)), m_storage(std::move(storage)), m_root(std::move(root))
{
    m_keyById.emplace_back(); // "o0" is never given out
}

std::shared_ptr<const DeviceSettings> DeviceModel::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

// Ends the session too, so the next connection gets a new number. m_sessionUsers is left alone,
// because connections still open will each leave later.
void DeviceModel::replaceSettings(std::shared_ptr<const DeviceSettings> settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = std::move(settings);
    m_session = 0;
}

// The first connection begins a session. One opened while another is in use, or within
// kSessionGracePeriod after the last one left, joins the same number; a later one begins the next.
// A session in use does not expire, however long it lasts.
std::uint64_t DeviceModel::joinSession()
{
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (m_session == 0 || (m_sessionUsers == 0 && now - m_idleSince >= kSessionGracePeriod)) {
        m_session = ++g_sessionsBegun;
        ++m_stats.sessions;
    }
    // Counts connections that have not left yet, including those that joined a session ended since
    // then.
    ++m_sessionUsers;
    return m_session;
}

// Must be called once for each joinSession. The grace period starts when the last connection
// leaves, not when the session began.
void DeviceModel::leaveSession()
{
    std::lock_guard lock(m_mutex);
    if (--m_sessionUsers == 0)
        m_idleSince = std::chrono::steady_clock::now();
}

// Lets go of a session nobody uses without waiting for the grace period; while a connection is
// still in it, nothing changes.
void DeviceModel::endIdleSession()
{
    std::lock_guard lock(m_mutex);
    if (m_sessionUsers == 0)
        m_session = 0;
}

// Ends the session even while connections use it. They stay usable, but the next connection gets a
// different number and so shows the break.
void DeviceModel::endSession()
{
    std::lock_guard lock(m_mutex);
    m_session = 0;
}

PresentDevice DeviceModel::present() const
{
    // One snapshot serves all fields, so a replacement of the settings halfway cannot mix two
    // devices' texts. With textsUnreadable the device is still listed, with its id and empty
    // texts.
    const auto current = settings();
    PresentDevice device{current->id, {}, {}, {}};
    if (!current->faults.textsUnreadable) {
        device.friendlyName = Utf8ToUtf16(current->friendlyName);
        device.manufacturer = Utf8ToUtf16(current->manufacturer);
        device.description = Utf8ToUtf16(current->description);
    }
    return device;
}

bool DeviceModel::disconnected() const
{
    std::lock_guard lock(m_mutex);
    return m_stats.disconnected;
}

// Connections, enumerators and streams already open are not told; they check the flag on their
// next call and answer kNotConnected.
void DeviceModel::disconnect()
{
    std::lock_guard lock(m_mutex);
    m_stats.disconnected = true;
    m_session = 0;
}

SimulatedDeviceStats DeviceModel::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

HResult DeviceModel::open(const PropertyValues &clientInformation, std::unique_ptr<DeviceConnection> &connection)
{
    std::u16string name;
    std::uint32_t minor = 0;
    std::uint32_t access = 0;
    (void)clientInformation.GetStringValue(PropertyKey::ClientName, name);
    (void)clientInformation.GetUnsignedIntegerValue(PropertyKey::ClientMinorVersion, minor);
    (void)clientInformation.GetUnsignedIntegerValue(PropertyKey::ClientDesiredAccess, access);
    const auto current = settings();
    bool gone = false;
    // Records what the client asked for even when the opening then fails; opens, by contrast,
    // counts only successes.
    record([&](SimulatedDeviceStats &s) {
        s.lastClientName = name;
        s.lastMinorVersion = minor;
        s.lastDesiredAccess = access;
        gone = s.disconnected;
    });
    if (gone)
        return hr::kNotConnected;
    // A success code set as the fault, such as S_FALSE, does not stop the opening.
    if (current->faults.openHresult && Failed(*current->faults.openHresult))
        return *current->faults.openHresult;
    // shared_from_this requires the model to be owned by a shared_ptr already.
    connection = std::make_unique<SimulatedConnection>(shared_from_this(), access);
    record([](SimulatedDeviceStats &s) { ++s.opens; });
    return hr::kOk;
}

// Walks both trees in advance, so ids follow the order of this walk and not the order in which a
// client happens to list folders. On a new model the storage comes first and gets "o1".
void DeviceModel::assignIds()
{
    (void)objectId(kStorageKey);
    for (const auto &[prefix, tree] : {std::pair<char, StorageTree *>{'s', m_storage.get()}, {'r', m_root.get()}}) {
        std::vector<std::string> folders{std::string()};
        while (!folders.empty()) {
            // Taking from the back goes down into the folder found last before its siblings,
            // without recursion, so deep trees do not use up the call stack.
            const std::string folder = std::move(folders.back());
            folders.pop_back();
            std::vector<TreeEntry> children;
            // A folder that cannot be listed is passed over; its children get their ids when a
            // later listing succeeds.
            if (Failed(tree->list(folder, children)))
                continue;
            for (const auto &child : children) {
                const std::string path = folder.empty() ? child.name : folder + '/' + child.name;
                (void)objectId(std::string(1, prefix) + path);
                if (child.isFolder)
                    folders.push_back(path);
            }
        }
    }
}

// With a limit of 2, the first two calls for a path return true and later ones false. The check
// and the count share one lock, so streams reading the same file at once cannot take more than the
// limit.
bool DeviceModel::takeReadTimeout(const std::string &path, std::uint32_t limit)
{
    std::lock_guard lock(m_mutex);
    std::uint32_t &taken = m_readTimeoutsTaken[path];
    if (taken >= limit)
        return false;
    ++taken;
    ++m_stats.timedOutReads;
    return true;
}

// Gives a known key its old id and a new key the next number, which is also its index in
// m_keyById: with only the filler entry present, the first key gets 1, "o1". Both containers must
// grow together under one lock, or ids would resolve to the wrong keys.
std::u16string DeviceModel::objectId(const std::string &key)
{
    std::uint32_t number = 0;
    {
        std::lock_guard lock(m_mutex);
        auto [it, inserted] = m_idByKey.try_emplace(key, static_cast<std::uint32_t>(m_keyById.size()));
        if (inserted)
            m_keyById.push_back(key);
        number = it->second;
    }
    // Room enough for the ten digits of the largest 32-bit number, so the conversion cannot fail.
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    std::u16string id = u"o";
    id.append(digits, end);
    return id;
}

// The reverse of objectId, for text that comes from the caller. At most ten digits are accepted,
// which a 64-bit number holds without overflow; anything malformed, zero or not yet given out
// yields nullopt, which the connection reports as kFileNotFound.
std::optional<std::string> DeviceModel::objectKey(const std::u16string &objectId) const
{
    if (objectId.size() < 2 || objectId.size() > 11 || objectId[0] != u'o')
        return std::nullopt;
    std::uint64_t number = 0;
    for (std::size_t i = 1; i < objectId.size(); ++i) {
        if (objectId[i] < u'0' || objectId[i] > u'9')
            return std::nullopt;
        number = number * 10 + (objectId[i] - u'0');
    }
    std::lock_guard lock(m_mutex);
    if (number == 0 || number >= m_keyById.size())
        return std::nullopt;
    return m_keyById[number];
}

} // namespace tarvane::devices::simulated
