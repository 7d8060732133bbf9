/*
 * Tells which folders in paths failed as a whole, taking the host's flag first and the object
 * names otherwise.
 */
#include "app/models/device_listing.h"

#include <algorithm>

namespace tarvane::app {

bool UnreadableParts::isUnlisted(std::size_t i) const
{
    if (i < unlisted.size())
        return unlisted[i];
    if (i >= static_cast<std::size_t>(paths.size()))
        return false;
    const QString &path = paths[static_cast<qsizetype>(i)];
    // The closing slash keeps "/DCIM/100" from matching "/DCIM/1000/a.jpg"; a further slash after
    // it means a deeper folder, which does not count.
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    return std::ranges::none_of(objects, [&prefix](const QString &object) {
        return object.startsWith(prefix) && object.indexOf(u'/', prefix.size()) < 0;
    });
}

std::int64_t UnreadableParts::unlistedCount() const
{
    std::int64_t folders = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(paths.size()); ++i)
        folders += isUnlisted(i) ? 1 : 0;
    return folders;
}

} // namespace tarvane::app
