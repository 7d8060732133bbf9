/*
 * Gathers what a walk of the device tells through its hooks and turns it into one media listing.
 * Files and failures are noted as they come, because whether a camera folder exists, and so which
 * of them belong in the reply, is settled only when finish() is told. With a sink, a folder whose
 * items are sure to belong is sent as soon as it is done, and the rest waits for finish(). The
 * candidates and their two side vectors are matched by index, so they must grow and shrink
 * together.
 */
#include "host/wpd/wpd_listing_walk.h"

#include "host/wpd/wpd_media.h"

#include "devices/unicode.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tarvane::wpd {

using namespace devices;

HResult WpdPrepareListingAccess(Device &device, WpdContentAccess &access)
{
    return WpdPrepareContentAccess(device,
                                   {PropertyKey::ObjectName, PropertyKey::OriginalFileName, PropertyKey::ContentType,
                                    PropertyKey::Size, PropertyKey::DateCreated, PropertyKey::DateModified},
                                   access);
}

void WpdListingCollector::attach(WpdWalkHooks &hooks)
{
    hooks.keepLabels = true;
    // A hook that was already set is moved into the new one and still runs first. The lambdas hold
    // `this`, so the collector must outlive every use of the hooks.
    hooks.onFile = [this, before = std::move(hooks.onFile)](const WpdWalkChild &child) {
        if (before)
            before(child);
        onFile(child);
    };
    hooks.onUnreadable = [this, before = std::move(hooks.onUnreadable)](const WpdWalkEntry &where,
                                                                        const std::u16string *child) {
        if (before)
            before(where, child);
        onUnreadable(where, child);
    };
    // Looked at once, here: a sink set after attach() would get no slices.
    if (m_sink) {
        hooks.onFolderDone = [this, before = std::move(hooks.onFolderDone)](const WpdWalkEntry &folder, std::int64_t listed,
                                                                            std::int64_t found) {
            if (before)
                before(folder, listed, found);
            onFolderDone(folder, listed, found);
        };
    }
}

void WpdListingCollector::onFolderDone(const WpdWalkEntry &folder, std::int64_t listed, std::int64_t found)
{
    // A folder's files are told while it is listed, one after another: the candidates since the last folder are its.
    protocol::WpdListingSlice slice{.items = {}, .foldersListed = listed, .foldersFound = found};
    // Files outside a camera folder may yet be dropped by finish(), and those of a folder with a
    // failure must be marked incomplete there, so both are held back.
    const bool certain = folder.underCameraFolder && !m_failedFolders.contains(folder.number);
    if (certain && m_folderStart < m_candidates.size()) {
        const auto first = m_candidates.begin() + static_cast<std::ptrdiff_t>(m_folderStart);
        slice.items.assign(std::make_move_iterator(first), std::make_move_iterator(m_candidates.end()));
        // With 8 candidates and m_folderStart at 3, the last 5 move into the slice and all three
        // vectors are cut back to 3.
        m_candidates.erase(first, m_candidates.end());
        m_underCameraFolder.resize(m_candidates.size());
        m_candidateFolder.resize(m_candidates.size());
        m_streamed += static_cast<std::int64_t>(slice.items.size());
    }
    // Candidates held back now lie before the start, so no later slice picks them up. The slice
    // goes out even without items, as it carries the folder counts.
    m_folderStart = m_candidates.size();
    m_sink(std::move(slice));
}

void WpdListingCollector::onFile(const WpdWalkChild &child)
{
    if (WpdClassifyName(child.name) == WpdMediaClass::Other) {
        OtherFiles &others = child.parent.underCameraFolder ? m_otherInCameraFolder : m_otherElsewhere;
        if (others.paths.size() < protocol::kOtherFilesShown) {
            const std::string name = child.name.empty() ? WpdNameFromObjectId(child.objectId) : devices::NameTextOf(child.name).text;
            others.paths.push_back(WpdChildPath(child.parent.path, name));
        }
        // Counted beyond kOtherFilesShown too; only the paths are capped.
        ++others.count;
        return;
    }
    std::uint64_t size = 0;
    // A file whose size cannot be read is still listed, with size 0.
    if (Failed(child.values.GetUnsignedLargeIntegerValue(PropertyKey::Size, size)))
        size = 0;
    std::string date = WpdFormatDate(child.values, PropertyKey::DateCreated);
    if (date.empty())
        date = WpdFormatDate(child.values, PropertyKey::DateModified);
    devices::NameText name = devices::NameTextOf(child.name);
    m_candidates.push_back(protocol::WpdMediaObject{WideToUtf8(child.objectId), std::move(name.text), child.parent.label,
                                                    static_cast<std::int64_t>(size), std::move(date), name.escaped});
    m_underCameraFolder.push_back(child.parent.underCameraFolder);
    m_candidateFolder.push_back(child.parent.number);
}

void WpdListingCollector::onUnreadable(const WpdWalkEntry &where, const std::u16string *child)
{
    UnreadablePlace place{where.path, where.number, where.underCameraFolder, where.level <= 1, {}, child == nullptr};
    if (child) {
        // Places that count even with a camera folder have their own allowance of names. With a
        // shared one, places that finish() later leaves out could use it up.
        const bool countsAnyway = place.counts(true);
        std::size_t &named = countsAnyway ? m_namedCounting : m_namedOthers;
        if (named < protocol::kUnreadableObjectsShown) {
            place.object = WpdChildPath(where.path, WpdNameOfUnreadable(m_properties, *child));
            ++named;
        }
    }
    m_unreadable.push_back(std::move(place));
    // Makes onFolderDone() hold this folder's items back, provided the failure is told before the
    // folder is done.
    m_failedFolders.insert(where.number);
}

// Moves the gathered data out, so it serves one call. Items already streamed appear only as a
// number.
protocol::WpdMediaListing WpdListingCollector::finish(bool cameraFolderFound)
{
    protocol::WpdMediaListing listing;
    listing.streamed = m_streamed;
    OtherFiles &others = cameraFolderFound ? m_otherInCameraFolder : m_otherElsewhere;
    listing.otherFiles = std::move(others.paths);
    listing.otherFilesCount = others.count;

    // Every folder with a failure was not listed whole, whether or not it is counted: its items say so.
    std::unordered_set<std::uint64_t> incompleteFolders;
    for (const UnreadablePlace &place : m_unreadable)
        incompleteFolders.insert(place.folder);

    std::unordered_map<std::uint64_t, std::int64_t> listedInFolder;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        if (cameraFolderFound && !m_underCameraFolder[i])
            continue;
        if (incompleteFolders.contains(m_candidateFolder[i])) {
            // The position in the reply, not among the candidates: if candidate 0 is skipped and
            // candidate 1 is incomplete, 0 is stored.
            listing.incompleteItems.push_back(static_cast<std::int64_t>(listing.items.size()));
            ++listedInFolder[m_candidateFolder[i]];
        }
        listing.items.push_back(std::move(m_candidates[i]));
    }

    std::unordered_map<std::string, std::int64_t> listedInPath;
    std::unordered_set<std::string> unlistedPaths;
    std::unordered_set<std::uint64_t> foldersSummed;
    for (const UnreadablePlace &place : m_unreadable) {
        if (!place.counts(cameraFolderFound))
            continue;
        ++listing.unreadable;
        auto &paths = listing.unreadablePaths;
        if (paths.size() < protocol::kUnreadablePathsShown && std::find(paths.begin(), paths.end(), place.path) == paths.end())
            paths.push_back(place.path);
        if (place.listingFailed)
            unlistedPaths.insert(place.path);
        if (!place.object.empty() && listing.unreadableObjects.size() < protocol::kUnreadableObjectsShown)
            listing.unreadableObjects.push_back(place.object);
        // A folder with 4 listed items and two failures adds 4 to its path, not 8; different
        // folders sharing a path add up.
        if (foldersSummed.insert(place.folder).second)
            listedInPath[place.path] += listedInFolder[place.folder];
    }
    // Done after the loop, since a later place can still add to a path already shown. Both vectors
    // follow the order of unreadablePaths.
    for (const std::string &path : listing.unreadablePaths) {
        listing.unreadableListed.push_back(listedInPath[path]);
        listing.unreadableUnlisted.push_back(unlistedPaths.contains(path));
    }
    return listing;
}

} // namespace tarvane::wpd
