#include "app/models/media_grouper.h"

#include <unordered_map>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

bool isAsciiDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// IMG_E0001 (edited) and IMG_O0001 (original) belong with IMG_0001.
QString foldEditedName(QString stem)
{
    const bool edited = stem.size() > 5 && stem.startsWith(u"IMG_"_s) && (stem[4] == u'E' || stem[4] == u'O');
    if (edited && isAsciiDigits(QStringView(stem).mid(5)))
        stem.remove(4, 1);
    return stem;
}

void appendUnits(const std::vector<const MediaItem *> &members, std::vector<MediaUnit> &units)
{
    std::vector<const MediaItem *> stills;
    std::vector<const MediaItem *> videos;
    std::vector<const MediaItem *> sidecars;
    for (const MediaItem *item : members) {
        if (item->kind().isStill())
            stills.push_back(item);
        else if (item->kind() == MediaKind::video)
            videos.push_back(item);
        else if (item->kind() == MediaKind::sidecar)
            sidecars.push_back(item);
    }

    const auto copies = [](auto first, auto last, std::vector<MediaItem> &into) {
        for (auto it = first; it != last; ++it)
            into.push_back(**it);
    };

    if (!stills.empty()) {
        std::vector<MediaItem> extras;
        extras.reserve(stills.size() - 1 + sidecars.size());
        copies(stills.begin() + 1, stills.end(), extras);
        copies(sidecars.begin(), sidecars.end(), extras);
        std::optional<MediaItem> paired;
        if (!videos.empty())
            paired = *videos.front();
        units.emplace_back(*stills.front(), std::move(paired), std::move(extras));
        for (auto it = videos.begin() + (videos.empty() ? 0 : 1); it != videos.end(); ++it)
            units.emplace_back(**it);
    } else if (!videos.empty()) {
        std::vector<MediaItem> extras;
        extras.reserve(videos.size() - 1 + sidecars.size());
        copies(videos.begin() + 1, videos.end(), extras);
        copies(sidecars.begin(), sidecars.end(), extras);
        units.emplace_back(*videos.front(), std::nullopt, std::move(extras));
    } else {
        for (const MediaItem *sidecar : sidecars)
            units.emplace_back(*sidecar);
    }
}

} // namespace

QString MediaGrouper::groupKeyFor(const MediaItem &item)
{
    const QString &name = item.name();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    return item.parentPath() + u'/' + foldEditedName(stem.toUpper());
}

std::vector<MediaUnit> MediaGrouper::group(const std::vector<MediaItem> &items)
{
    // An insertion-ordered map: the hash finds a key's group, the vector keeps first-seen order.
    std::unordered_map<QString, std::size_t> groupOfKey;
    std::vector<std::vector<const MediaItem *>> groups;
    groupOfKey.reserve(items.size());
    for (const MediaItem &item : items) {
        const auto [it, isNew] = groupOfKey.try_emplace(groupKeyFor(item), groups.size());
        if (isNew)
            groups.emplace_back();
        groups[it->second].push_back(&item);
    }

    std::vector<MediaUnit> units;
    units.reserve(groups.size());
    for (const auto &members : groups)
        appendUnits(members, units);
    return units;
}

} // namespace tarvane::app
