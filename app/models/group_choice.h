#pragma once

#include "app/models/media_unit.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tarvane::app {

// Which of the device's groups the next run from the window takes. Groups are named by their position in the
// listing they were made from; a run matches them again by their primary file's object id (groupKey()), as a
// new listing may hold more or fewer groups.
//
// Until the folders have been looked at, no group is known to be there and every group counts as new.
class GroupChoice
{
public:
    GroupChoice() = default;
    // Every group chosen that the folders do not hold whole; `there` is empty while unknown, else one flag per unit.
    GroupChoice(std::shared_ptr<const std::vector<MediaUnit>> units, std::vector<bool> there);

    // The same groups with new marks: what is chosen stays (and so does whether the user chose it).
    [[nodiscard]] GroupChoice marked(std::vector<bool> there) const;
    // The groups of the same listing, grown or grouped again: once the user chose, each group found here again (by
    // its key) stays as chosen, and the others are chosen as a new choice chooses them. Without new marks (`there`
    // empty), each group found again keeps its mark and the others are not there.
    [[nodiscard]] GroupChoice carriedTo(std::shared_ptr<const std::vector<MediaUnit>> units, std::vector<bool> there) const;

    [[nodiscard]] const std::vector<MediaUnit> &units() const;
    [[nodiscard]] const std::shared_ptr<const std::vector<MediaUnit>> &sharedUnits() const { return m_units; }
    [[nodiscard]] std::size_t size() const { return m_chosen.size(); }
    // Whether the folders are known to hold every file of the group.
    [[nodiscard]] bool isThere(std::size_t unit) const { return !m_there.empty() && m_there[unit]; }
    [[nodiscard]] bool thereKnown() const { return !m_there.empty(); }
    [[nodiscard]] bool isChosen(std::size_t unit) const { return m_chosen[unit] != 0; }

    void choose(std::span<const std::size_t> units, bool chosen);
    void chooseAll();
    // Every group not there, and only those.
    void chooseNew();
    void chooseNone();

    struct Totals {
        std::int64_t groups = 0;    // chosen
        std::int64_t newGroups = 0; // chosen and not there
        std::int64_t files = 0;     // of the chosen groups
        std::int64_t bytes = 0;     // of the chosen groups, as the device reported their sizes
        friend bool operator==(const Totals &, const Totals &) = default;
    };
    [[nodiscard]] const Totals &totals() const { return m_totals; }
    // Changes with every change of what is chosen; a copy keeps its number.
    [[nodiscard]] std::uint64_t revision() const { return m_revision; }
    // Whether the user changed anything since the choice was made.
    [[nodiscard]] bool changedByUser() const { return m_changedByUser; }

    // The object id a run knows a group by.
    [[nodiscard]] static const QString &groupKey(const MediaUnit &unit) { return unit.primary().objectId(); }
    // Whether the group with this key is chosen; a group not in the listing is not.
    [[nodiscard]] bool isChosenKey(const QString &key) const;

private:
    void set(std::size_t unit, bool chosen);
    [[nodiscard]] std::optional<std::size_t> positionOf(const QString &key) const;
    void changed();

    std::shared_ptr<const std::vector<MediaUnit>> m_units;
    std::vector<bool> m_there;
    std::vector<char> m_chosen;
    // Built on the first lookup by key: a listing is matched once per run.
    mutable std::optional<QHash<QString, std::size_t>> m_byKey;
    Totals m_totals;
    std::uint64_t m_revision = 0;
    bool m_changedByUser = false;
};

} // namespace tarvane::app
