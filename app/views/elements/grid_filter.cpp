/*
 * Decides whether a group is in view by two tests in turn: the imported check can reject it
 * outright, then the kind of its primary file must match the chosen one. label gives the words for
 * the same choices.
 */
#include "app/views/elements/grid_filter.h"

namespace tarvane::app {

using namespace Qt::StringLiterals;

bool GridFilter::shows(const MediaUnit &unit, bool there) const
{
    if (hideImported && there)
        return false;
    const MediaKind primary = unit.primary().kind();
    switch (kind) {
    case Kind::all: return true;
    // A live photo is a photo: its movie travels with it.
    case Kind::photos: return primary == MediaKind::photo;
    case Kind::videos: return primary == MediaKind::video;
    case Kind::screenshots: return primary == MediaKind::screenshot;
    }
    // Reached only if kind holds none of the listed values; the group is then shown.
    return true;
}

QString GridFilter::label(Kind kind)
{
    switch (kind) {
    case Kind::all: return u"All"_s;
    case Kind::photos: return u"Photos"_s;
    case Kind::videos: return u"Videos"_s;
    case Kind::screenshots: return u"Screenshots"_s;
    }
    return {};
}

} // namespace tarvane::app
