/*
 * Keeps a chosen flag for each group and running totals beside it: the constructor clears the
 * flags, and from then on set() alone changes them and adjusts the totals. The public choose
 * methods end in changed(), which takes a new revision and records that the user chose. marked()
 * and carriedTo() build a fresh choice with its defaults, then lay the earlier decisions over
 * them.
 */
#include "app/models/group_choice.h"

namespace tarvane::app {

namespace {

std::uint64_t nextRevision()
{
    // One counter for every choice, so that a new listing's choice never repeats an old one's number.
    static std::uint64_t revision = 0;
    return ++revision;
}

} // namespace

GroupChoice::GroupChoice(std::shared_ptr<const std::vector<MediaUnit>> units, std::vector<bool> there)
    : m_units(std::move(units)), m_there(std::move(there)), m_revision(nextRevision())
{
    const std::size_t count = m_units ? m_units->size() : 0;
    // isThere() indexes without a bounds check, so marks of the wrong length are dropped and every
    // group counts as new.
    if (m_there.size() != count)
        m_there.clear();
    // Flags and totals both start from nothing, so the set() calls below add up the totals; they
    // read m_there, which must be settled by now.
    m_chosen.assign(count, 0);
    for (std::size_t unit = 0; unit < count; ++unit)
        set(unit, !isThere(unit));
}

GroupChoice GroupChoice::marked(std::vector<bool> there) const
{
    GroupChoice next(m_units, std::move(there));
    // Undoes the constructor's defaults. The new marks still count: a chosen group now marked
    // there stays in groups but leaves newGroups.
    for (std::size_t unit = 0; unit < size(); ++unit)
        next.set(unit, isChosen(unit));
    next.m_changedByUser = m_changedByUser;
    return next;
}

GroupChoice GroupChoice::carriedTo(std::shared_ptr<const std::vector<MediaUnit>> units, std::vector<bool> there) const
{
    // Without new marks, each group found again keeps its own.
    if (there.empty() && thereKnown() && units) {
        there.resize(units->size(), false);
        for (std::size_t unit = 0; unit < units->size(); ++unit) {
            if (const std::optional<std::size_t> was = positionOf(groupKey((*units)[unit])))
                there[unit] = isThere(*was);
        }
    }
    GroupChoice next(std::move(units), std::move(there));
    if (!m_changedByUser)
        return next;
    const std::vector<MediaUnit> &now = next.units();
    const std::vector<MediaUnit> &before = this->units();
    // A listing that grew keeps the groups it had in their places: those are matched by place, the rest by key.
    const bool grown = before.size() <= now.size() && !before.empty()
        && groupKey(before.back()) == groupKey(now[before.size() - 1]) && groupKey(before.front()) == groupKey(now.front());
    for (std::size_t unit = 0; unit < now.size(); ++unit) {
        // With 3 groups before and 5 now, places 0 to 2 keep their choice, while 3 and 4 are not
        // looked up and keep the constructor's default.
        if (grown && unit < before.size())
            next.set(unit, isChosen(unit));
        else if (const std::optional<std::size_t> was = grown ? std::nullopt : positionOf(groupKey(now[unit])))
            next.set(unit, isChosen(*was));
    }
    next.m_changedByUser = true;
    return next;
}

std::optional<std::size_t> GroupChoice::positionOf(const QString &key) const
{
    if (!m_byKey) {
        QHash<QString, std::size_t> byKey;
        byKey.reserve(static_cast<qsizetype>(size()));
        // If two groups share a key, the later position replaces the earlier one.
        for (std::size_t unit = 0; unit < size(); ++unit)
            byKey.insert(groupKey((*m_units)[unit]), unit);
        m_byKey = std::move(byKey);
    }
    const auto found = m_byKey->constFind(key);
    return found == m_byKey->constEnd() ? std::nullopt : std::optional(*found);
}

const std::vector<MediaUnit> &GroupChoice::units() const
{
    static const std::vector<MediaUnit> none;
    return m_units ? *m_units : none;
}

void GroupChoice::set(std::size_t unit, bool chosen)
{
    // Without this return, choosing a chosen group again would add its files and bytes twice. The
    // position must be below size().
    if (isChosen(unit) == chosen)
        return;
    m_chosen[unit] = chosen ? 1 : 0;
    const std::int64_t sign = chosen ? 1 : -1;
    const MediaUnit &group = (*m_units)[unit];
    m_totals.groups += sign;
    if (!isThere(unit))
        m_totals.newGroups += sign;
    m_totals.files += sign * static_cast<std::int64_t>(group.fileCount());
    m_totals.bytes += sign * group.bytes();
}

void GroupChoice::changed()
{
    m_revision = nextRevision();
    m_changedByUser = true;
}

void GroupChoice::choose(std::span<const std::size_t> units, bool chosen)
{
    for (const std::size_t unit : units) {
        // Positions outside the listing are skipped; the revision moves on even when no flag
        // changed.
        if (unit < size())
            set(unit, chosen);
    }
    changed();
}

void GroupChoice::chooseAll()
{
    for (std::size_t unit = 0; unit < size(); ++unit)
        set(unit, true);
    changed();
}

void GroupChoice::chooseNew()
{
    for (std::size_t unit = 0; unit < size(); ++unit)
        set(unit, !isThere(unit));
    changed();
}

void GroupChoice::chooseNone()
{
    for (std::size_t unit = 0; unit < size(); ++unit)
        set(unit, false);
    changed();
}

bool GroupChoice::isChosenKey(const QString &key) const
{
    const std::optional<std::size_t> unit = positionOf(key);
    return unit && isChosen(*unit);
}

} // namespace tarvane::app
