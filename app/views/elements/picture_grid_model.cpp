/*
 * Turns a choice of media groups into the flat, dated list that the picture grid shows. rebuild()
 * filters the groups, sorts them newest first and cuts the result into sections; m_order then
 * holds positions in the shared group list, and each section names a range of m_order. Rows are
 * computed from those two vectors, with a heading taking one row ahead of its tiles. Chosen and
 * imported marks are not copied for display but read from the choice on request, so
 * choiceChanged() suffices when they alone change. Once the choice holds another group list, the
 * marks read as false until the next rebuild().
 */
#include "app/views/elements/picture_grid_model.h"

#include "app/models/amount_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

QString monthName(int month)
{
    static const std::array<QString, 12> names{u"January"_s, u"February"_s, u"March"_s,     u"April"_s,
                                               u"May"_s,     u"June"_s,     u"July"_s,      u"August"_s,
                                               u"September"_s, u"October"_s, u"November"_s, u"December"_s};
    // The clamp keeps the array access in range for the month 0 of an invalid date, which would
    // read as January.
    return names[static_cast<std::size_t>(std::clamp(month, 1, 12) - 1)];
}

QString dayText(QDate date)
{
    return QString::number(date.day()) + u' ' + monthName(date.month()) + u' ' + QString::number(date.year());
}

// Groups that share a heading share this key; a larger key is newer.
std::int64_t headingKey(QDate date, FolderLayout layout)
{
    // The keys of the three kinds are on different scales, which is harmless because one rebuild()
    // uses a single layout. Headings written by dateHeading() must split dates at the same places,
    // or groups would stand under a title that is not theirs.
    switch (layout.value()) {
    case FolderLayout::year: return date.year();
    case FolderLayout::day: return date.toJulianDay();
    case FolderLayout::yearMonth:
    case FolderLayout::flat: break;
    }
    // Months are numbered through the years: December 2024 gives 2024 * 12 + 12 = 24300 and
    // January 2025 gives 24301, so the keys neither collide nor run backwards at the turn of the
    // year.
    return std::int64_t{date.year()} * 12 + date.month();
}

QString nameWithoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Cuts at the last dot, so "a.b.jpg" becomes "a.b". A dot in first place is kept, as cutting
    // there would leave an empty name.
    return dot > 0 ? name.left(dot) : name;
}

QString kindWords(const MediaUnit &unit)
{
    // Video is decided first: a paired file or extras do not change the words for it.
    if (unit.primary().kind() == MediaKind::video)
        return u"video"_s;
    if (unit.paired())
        return unit.extras().empty() ? u"live photo"_s : u"edited live photo"_s;
    return unit.extras().empty() ? u"photo"_s : u"edited photo"_s;
}

} // namespace

QString dateHeading(const std::optional<QDateTime> &date, FolderLayout layout)
{
    if (!date || !date->isValid())
        return u"No date"_s;
    const QDate day = date->date();
    switch (layout.value()) {
    case FolderLayout::year: return QString::number(day.year());
    case FolderLayout::day: return dayText(day);
    case FolderLayout::yearMonth:
    case FolderLayout::flat: break;
    }
    return monthName(day.month()) + u' ' + QString::number(day.year());
}

QString tileAccessibleName(const MediaUnit &unit, bool there)
{
    const auto &date = unit.primary().date();
    const QString when = date && date->isValid() ? dayText(date->date()) : u"no date"_s;
    return nameWithoutExtension(unit.primary().name()) + u", "_s + kindWords(unit) + u", "_s + when
        + (there ? u", already imported"_s : u", new"_s);
}

QString tileDetails(const MediaUnit &unit)
{
    const auto &date = unit.primary().date();
    QString text = date && date->isValid() ? dayText(date->date()) + u" at "_s + date->time().toString(u"HH:mm"_s)
                                           : u"no date"_s;
    text += u", "_s + formatBytes(unit.bytes());
    QStringList others;
    if (unit.paired())
        others << unit.paired()->name();
    for (const MediaItem &extra : unit.extras())
        others << extra.name();
    if (!others.isEmpty())
        text += u", with "_s + others.join(u", "_s);
    return text;
}

QString tileToolTip(const MediaUnit &unit, bool there)
{
    QString kind = kindWords(unit);
    // Indexing the first character is valid because kindWords() has no branch that returns an
    // empty text.
    kind[0] = kind[0].toUpper();
    const auto &date = unit.primary().date();
    const QString when = date && date->isValid() ? dayText(date->date()) + u' ' + date->time().toString(u"HH:mm"_s)
                                                 : u"No date"_s;
    QString text = unit.primary().name() + u'\n' + kind + u" \u00b7 "_s + when + u" \u00b7 "_s + formatBytes(unit.bytes())
        + u'\n' + (there ? u"Already imported"_s : u"New"_s);
    if (unit.paired())
        text += u"\nWith its movie "_s + unit.paired()->name();
    for (const MediaItem &extra : unit.extras())
        text += u"\nWith "_s + extra.name();
    return text;
}

PictureGridModel::PictureGridModel(const GroupChoice &choice, QObject *parent)
    : QAbstractListModel(parent), m_choice(choice)
{
}

bool PictureGridModel::isBuiltFrom(const GroupChoice &choice, FolderLayout layout, GridFilter filter) const
{
    // Compares the shared pointers, not the groups: a new list with equal contents still counts as
    // different and leads to a rebuild.
    if (choice.sharedUnits() != m_units || layout != m_layout || filter != m_filter)
        return false;
    if (!filter.hideImported)
        return true;
    // Only a filter that hides imported groups makes the marks decide which tiles exist. The
    // filters are equal here, so rebuild() has filled m_builtThere from this same group list.
    for (std::size_t unit = 0; unit < choice.size(); ++unit) {
        if (choice.isThere(unit) != m_builtThere[unit])
            return false;
    }
    return true;
}

void PictureGridModel::rebuild(FolderLayout layout, GridFilter filter)
{
    beginResetModel();
    // Sharing ownership keeps the list alive for m_order and unitOfTile() even after the choice
    // has moved on to another one.
    m_units = m_choice.sharedUnits();
    m_layout = layout;
    m_filter = filter;
    m_order.clear();
    m_sections.clear();
    m_builtThere.clear();
    const std::vector<MediaUnit> &units = m_choice.units();
    if (filter.hideImported) {
        m_builtThere.reserve(units.size());
        for (std::size_t unit = 0; unit < units.size(); ++unit)
            m_builtThere.push_back(m_choice.isThere(unit));
    }

    // One sort key per group: the moment (local time, to the millisecond) and the heading it falls under.
    struct Key {
        // Wall-clock milliseconds counted from the Julian day, with no time zone conversion: 10:00
        // adds 36,000,000 to its day's start, and the next day starts 86,400,000 later.
        std::int64_t moment;
        std::int64_t heading;
        std::size_t unit;
    };
    // The smallest value there is, so in the descending sort undated groups come after dated ones
    // and share one heading.
    constexpr std::int64_t kNoDate = std::numeric_limits<std::int64_t>::min();
    std::vector<Key> keys;
    keys.reserve(units.size());
    for (std::size_t unit = 0; unit < units.size(); ++unit) {
        if (!filter.shows(units[unit], m_choice.isThere(unit)))
            continue;
        const auto &date = units[unit].primary().date();
        if (!date || !date->isValid()) {
            keys.push_back({kNoDate, kNoDate, unit});
            continue;
        }
        const QDate day = date->date();
        keys.push_back({day.toJulianDay() * 86'400'000 + date->time().msecsSinceStartOfDay(), headingKey(day, layout), unit});
    }
    // Newest first; of the same moment, the one listed last first. Groups without a date go last.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        // Comparing headings first keeps the groups of one heading together, which the section cut
        // below relies on. The group's position settles equal moments, since std::sort does not
        // preserve the order of equals.
        if (a.heading != b.heading)
            return a.heading > b.heading;
        if (a.moment != b.moment)
            return a.moment > b.moment;
        return a.unit > b.unit;
    });

    m_order.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A section starts wherever the key differs from the one before. Keys 24291, 24291, 24290
        // give one section with first 0 and count 2, then one with first 2 and count 1. No section
        // is ever empty.
        if (i == 0 || keys[i].heading != keys[i - 1].heading) {
            const auto &date = units[keys[i].unit].primary().date();
            m_sections.push_back({dateHeading(keys[i].heading == kNoDate ? std::nullopt : date, layout), static_cast<int>(i), 0});
        }
        ++m_sections.back().count;
        m_order.push_back(keys[i].unit);
    }
    endResetModel();
}

void PictureGridModel::choiceChanged()
{
    // Covers the headings too, because their counts and check states follow from their tiles. An
    // empty list has no last index to report.
    const int rows = rowCount();
    if (rows > 0)
        Q_EMIT dataChanged(index(0), index(rows - 1), {Qt::CheckStateRole, Qt::AccessibleTextRole, Qt::ToolTipRole});
}

PictureGridModel::Shown PictureGridModel::shown() const
{
    Shown shown;
    // After the choice has switched to other groups, m_order's positions mean nothing in it, so
    // the totals stay zero until the rebuild.
    if (!choiceIsCurrent())
        return shown;
    shown.groups = tileCount();
    for (const std::size_t unit : m_order) {
        if (!m_choice.isChosen(unit))
            continue;
        ++shown.chosen;
        shown.files += static_cast<std::int64_t>((*m_units)[unit].fileCount());
        shown.bytes += (*m_units)[unit].bytes();
    }
    if (!m_filter.narrows())
        return shown;
    // Goes through the whole choice, not m_order, because the groups looked for here are those the
    // filter kept out of m_order.
    for (std::size_t unit = 0; unit < m_choice.size(); ++unit) {
        const MediaUnit &group = (*m_units)[unit];
        if (!m_choice.isChosen(unit) || m_filter.shows(group, m_choice.isThere(unit)))
            continue;
        ++shown.hiddenChosen;
        shown.hiddenChosenVideos += group.primary().kind() == MediaKind::video ? 1 : 0;
        shown.hiddenChosenScreenshots += group.primary().kind() == MediaKind::screenshot ? 1 : 0;
    }
    return shown;
}

int PictureGridModel::sectionOfRow(int row) const
{
    // The last section whose heading is at or before the row.
    int low = 0;
    int high = static_cast<int>(m_sections.size()) - 1;
    while (low < high) {
        // Rounds up so that the search ends: with low 0 and high 1 the middle must be 1, as a
        // middle of 0 would set low to 0 again and loop forever.
        const int middle = (low + high + 1) / 2;
        if (headingRow(middle) <= row)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

int PictureGridModel::sectionOfTile(int tile) const
{
    // Finds the first section starting after the tile and steps back one. With sections starting
    // at 0 and 2, tile 1 lies in section 0 and tile 2 in section 1.
    const auto after = std::upper_bound(m_sections.begin(), m_sections.end(), tile,
                                        [](int value, const Section &section) { return value < section.first; });
    return static_cast<int>(after - m_sections.begin()) - 1;
}

std::optional<int> PictureGridModel::tileOfRow(int row) const
{
    if (m_sections.empty() || row < 0 || row >= rowCount())
        return std::nullopt;
    const int section = sectionOfRow(row);
    if (row == headingRow(section))
        return std::nullopt;
    // Takes off the headings up to and including this section's own. With sections of 2 and 1
    // tiles, row 4 is in section 1 and shows tile 4 - 1 - 1 = 2.
    return row - section - 1;
}

bool PictureGridModel::isChosen(int tile) const
{
    // The check comes first because the stored position could lie beyond the end of a replaced
    // group list.
    return choiceIsCurrent() && m_choice.isChosen(m_order[static_cast<std::size_t>(tile)]);
}

bool PictureGridModel::isThere(int tile) const
{
    return choiceIsCurrent() && m_choice.isThere(m_order[static_cast<std::size_t>(tile)]);
}

int PictureGridModel::chosenIn(int section) const
{
    if (!choiceIsCurrent())
        return 0;
    const Section &s = m_sections[static_cast<std::size_t>(section)];
    int chosen = 0;
    for (int tile = s.first; tile < s.first + s.count; ++tile)
        chosen += m_choice.isChosen(m_order[static_cast<std::size_t>(tile)]) ? 1 : 0;
    return chosen;
}

int PictureGridModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this list, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_order.size() + m_sections.size());
}

Qt::ItemFlags PictureGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

QVariant PictureGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const std::optional<int> tile = tileOfRow(row);
    if (!tile) {
        const int section = sectionOfRow(row);
        const Section &s = m_sections[static_cast<std::size_t>(section)];
        switch (role) {
        case Qt::DisplayRole: return s.title;
        case Qt::AccessibleTextRole: return s.title + u", "_s + QString::number(chosenIn(section)) + u" of "_s + QString::number(s.count) + u" chosen"_s;
        case Qt::CheckStateRole: {
            const int chosen = chosenIn(section);
            // Zero is tested first, and a section holds at least one tile, so Checked means that
            // every tile under the heading is chosen.
            return chosen == 0 ? Qt::Unchecked : chosen == s.count ? Qt::Checked : Qt::PartiallyChecked;
        }
        case isHeadingRole: return true;
        default: return {};
        }
    }
    // Read from the model's own shared list, so names and details stay available while the choice
    // already holds other groups.
    const MediaUnit &unit = unitOfTile(*tile);
    switch (role) {
    case Qt::DisplayRole: return nameWithoutExtension(unit.primary().name());
    case Qt::AccessibleTextRole: return tileAccessibleName(unit, isThere(*tile));
    case Qt::AccessibleDescriptionRole: return tileDetails(unit);
    case Qt::ToolTipRole: return tileToolTip(unit, isThere(*tile));
    case Qt::CheckStateRole: return isChosen(*tile) ? Qt::Checked : Qt::Unchecked;
    case objectIdRole: return unit.primary().objectId();
    case unitRole: return QVariant::fromValue(static_cast<qulonglong>(m_order[static_cast<std::size_t>(*tile)]));
    case isHeadingRole: return false;
    default: return {};
    }
}

} // namespace tarvane::app
