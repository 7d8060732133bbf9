#pragma once

#include "app/models/media_unit.h"

#include <QString>

#include <array>

namespace tarvane::app {

// Which of the device's groups the picture grid shows. A group filtered out keeps its choice: the filter changes
// what is in view and what the choosing buttons act on, never what a run takes.
struct GridFilter {
    enum class Kind { all, photos, videos, screenshots };
    Kind kind = Kind::all;
    bool hideImported = false;

    // Whether a group, already at the destination or not, is shown.
    [[nodiscard]] bool shows(const MediaUnit &unit, bool there) const;
    // Whether some group may be left out.
    [[nodiscard]] bool narrows() const { return kind != Kind::all || hideImported; }

    // The choices of kind, in the order a list offers them, with their words.
    static constexpr std::array<Kind, 4> kKinds{Kind::all, Kind::photos, Kind::videos, Kind::screenshots};
    [[nodiscard]] static QString label(Kind kind);

    friend bool operator==(const GridFilter &, const GridFilter &) = default;
};

} // namespace tarvane::app
