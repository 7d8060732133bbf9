#include "app/models/media_grouper.h"

#include <QHash>

#include <cstdint>
#include <limits>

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

// IMG_E0001 (edited) and IMG_O0001 (original) belong with IMG_0001; key holds the upper-cased stem from stemStart.
void foldEditedName(QString &key, qsizetype stemStart)
{
    const QStringView stem = QStringView(key).mid(stemStart);
    const bool edited = stem.size() > 5 && stem.startsWith(u"IMG_") && (stem[4] == u'E' || stem[4] == u'O');
    if (edited && isAsciiDigits(stem.mid(5)))
        key.remove(stemStart + 4, 1);
}

// The members of one key form a chain through `next`, in listing order, so no group needs a list of its own.
constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

struct Group {
    std::size_t first = kEnd;
    std::size_t last = kEnd;
};

void appendUnits(const std::vector<MediaItem> &items, const std::vector<std::size_t> &next, const Group &group,
                 std::vector<MediaUnit> &units)
{
    const auto kindOf = [&](std::size_t i) { return items[i].kind(); };
    std::size_t firstStill = kEnd;
    std::size_t firstVideo = kEnd;
    std::size_t extraCount = 0;
    for (std::size_t i = group.first; i != kEnd; i = next[i]) {
        const MediaKind kind = kindOf(i);
        if (kind.isStill() && firstStill == kEnd)
            firstStill = i;
        else if (kind == MediaKind::video && firstVideo == kEnd)
            firstVideo = i;
        else if (kind != MediaKind::other)
            ++extraCount;
    }

    // Extras in the order: the further leaders' kind (stills, or videos when there is no still), then sidecars.
    const auto extrasAfter = [&](std::size_t leader, bool leaderIsStill) {
        const auto isLeaderKind = [leaderIsStill](MediaKind kind) {
            return leaderIsStill ? kind.isStill() : kind == MediaKind::video;
        };
        std::vector<MediaItem> extras;
        extras.reserve(extraCount);
        for (std::size_t i = group.first; i != kEnd; i = next[i]) {
            if (i != leader && isLeaderKind(kindOf(i)))
                extras.push_back(items[i]);
        }
        for (std::size_t i = group.first; i != kEnd; i = next[i]) {
            if (kindOf(i) == MediaKind::sidecar)
                extras.push_back(items[i]);
        }
        return extras;
    };

    if (firstStill != kEnd) {
        std::optional<MediaItem> paired;
        if (firstVideo != kEnd)
            paired = items[firstVideo];
        units.emplace_back(items[firstStill], std::move(paired),
                           extrasAfter(firstStill, true));
        for (std::size_t i = group.first; i != kEnd; i = next[i]) {
            if (i != firstVideo && kindOf(i) == MediaKind::video)
                units.emplace_back(items[i]);
        }
    } else if (firstVideo != kEnd) {
        units.emplace_back(items[firstVideo], std::nullopt,
                           extrasAfter(firstVideo, false));
    } else {
        for (std::size_t i = group.first; i != kEnd; i = next[i]) {
            if (kindOf(i) == MediaKind::sidecar)
                units.emplace_back(items[i]);
        }
    }
}

} // namespace

namespace {

// Writes the group key of item into key, reusing its memory: grouping compares keys without allocating.
void writeGroupKey(const MediaItem &item, QString &key)
{
    const QString &name = item.name();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QStringView stem = dot < 0 ? QStringView(name) : QStringView(name).left(dot);
    key.resize(0);
    key.append(item.parentPath()).append(u'/');
    // A name shown with escapes groups only with names escaped alike, never with a name that reads the same.
    if (item.nameEscaped())
        key.append(QChar(u'\0'));
    const qsizetype stemStart = key.size();
    // Upper-cased in place for ASCII, by Qt for the rest (ß → SS).
    bool ascii = true;
    for (const QChar c : stem) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
        key.append(c >= u'a' && c <= u'z' ? QChar(c.unicode() - 0x20) : c);
    }
    if (!ascii) {
        key.truncate(stemStart);
        key.append(stem.toString().toUpper());
    }
    foldEditedName(key, stemStart);
}

} // namespace

QString MediaGrouper::groupKeyFor(const MediaItem &item)
{
    QString key;
    writeGroupKey(item, key);
    return key;
}

std::vector<MediaUnit> MediaGrouper::group(const std::vector<MediaItem> &items)
{
    // An insertion-ordered hash map from key to group: open addressing over group positions, groups in a
    // vector in first-seen order. Keys are not stored; a group's key is rewritten from its first item when
    // hashes match. So tens of thousands of items cost three flat arrays and no allocation per key.
    int bits = 4;
    while ((std::size_t{1} << bits) < 2 * items.size())
        ++bits;
    const std::size_t mask = (std::size_t{1} << bits) - 1;
    constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> table(mask + 1, kFree);
    std::vector<std::size_t> hashes;
    std::vector<Group> groups;
    std::vector<std::size_t> next(items.size(), kEnd);

    QString key;
    QString candidate;
    for (std::size_t i = 0; i < items.size(); ++i) {
        writeGroupKey(items[i], key);
        const std::size_t hash = qHash(key);
        // Fibonacci hashing spreads similar keys (IMG_0001, IMG_0002, ...) over the whole table.
        std::size_t slot = static_cast<std::size_t>((std::uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        const auto sameKey = [&](std::uint32_t g) {
            if (hashes[g] != hash)
                return false;
            writeGroupKey(items[groups[g].first], candidate);
            return candidate == key;
        };
        while (table[slot] != kFree && !sameKey(table[slot]))
            slot = (slot + 1) & mask;
        if (table[slot] == kFree) {
            table[slot] = static_cast<std::uint32_t>(groups.size());
            hashes.push_back(hash);
            groups.push_back({i, i});
        } else {
            Group &group = groups[table[slot]];
            next[group.last] = i;
            group.last = i;
        }
    }

    std::vector<MediaUnit> units;
    units.reserve(groups.size());
    for (const Group &group : groups)
        appendUnits(items, next, group, units);
    return units;
}

} // namespace tarvane::app
