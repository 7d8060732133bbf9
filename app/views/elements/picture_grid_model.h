#pragma once

#include "app/models/folder_layout.h"
#include "app/models/group_choice.h"
#include "app/views/elements/grid_filter.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace tarvane::app {

// The heading a date falls under with this folder layout: year → "2024", yearMonth and flat → "March 2024",
// day → "7 March 2024"; "No date" without one. English month names, whatever the system's language.
[[nodiscard]] QString dateHeading(const std::optional<QDateTime> &date, FolderLayout layout);

// A group as a screen reader names its tile: "IMG_0001, live photo, 7 March 2024, new".
[[nodiscard]] QString tileAccessibleName(const MediaUnit &unit, bool there);
// What a screen reader adds when asked more: "7 March 2024 at 10:00, 2 KB, with IMG_0001.MOV".
[[nodiscard]] QString tileDetails(const MediaUnit &unit);
// A tile's tooltip: the file's name, its kind, date and size, whether it is imported, and its group's other files.
[[nodiscard]] QString tileToolTip(const MediaUnit &unit, bool there);

// The device's groups as the picture grid shows them: newest first, under date headings, one flat list in which
// each heading is followed by its groups' tiles. What is chosen and what is already at the destination are read
// from the choice as they are asked for, so a change of either is a repaint, not a rebuild.
class PictureGridModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        objectIdRole = Qt::UserRole + 1, // a tile's primary object id (the preview's key)
        unitRole,                        // a tile's position in the choice's groups
        isHeadingRole,
    };

    struct Section {
        QString title;
        int first = 0; // its first tile, in shown order
        int count = 0;
    };

    // choice must outlive the model; it may be replaced by another value in the same place.
    explicit PictureGridModel(const GroupChoice &choice, QObject *parent = nullptr);

    // Takes the choice's groups the filter shows anew, under headings by layout.
    void rebuild(FolderLayout layout, GridFilter filter = {});
    // Whether rebuild() would show the same: the same groups (and, hiding the imported ones, the same marks) under
    // the same layout and filter.
    [[nodiscard]] bool isBuiltFrom(const GroupChoice &choice, FolderLayout layout, GridFilter filter = {}) const;
    [[nodiscard]] const GridFilter &filter() const { return m_filter; }
    [[nodiscard]] bool holdsGroupsOf(const GroupChoice &choice) const { return choice.sharedUnits() == m_units; }

    // The shown groups' share of the choice, and what the filter hides of it.
    struct Shown {
        std::int64_t groups = 0;
        std::int64_t chosen = 0;
        std::int64_t files = 0; // of the chosen ones shown
        std::int64_t bytes = 0;
        std::int64_t hiddenChosen = 0;
        std::int64_t hiddenChosenVideos = 0; // of those hidden: by the kind of their first file
        std::int64_t hiddenChosenScreenshots = 0;
    };
    [[nodiscard]] Shown shown() const;
    // What is chosen or there changed: every row's check state and name may read differently.
    void choiceChanged();

    [[nodiscard]] const std::vector<Section> &sections() const { return m_sections; }
    // Tiles in shown order, as positions in the choice's groups.
    [[nodiscard]] const std::vector<std::size_t> &order() const { return m_order; }
    [[nodiscard]] int tileCount() const { return static_cast<int>(m_order.size()); }

    // The flat list's rows: heading s at headingRow(s), followed by its tiles.
    [[nodiscard]] int headingRow(int section) const { return m_sections[static_cast<std::size_t>(section)].first + section; }
    [[nodiscard]] int tileRow(int tile) const { return tile + sectionOfTile(tile) + 1; }
    [[nodiscard]] int sectionOfRow(int row) const;
    [[nodiscard]] int sectionOfTile(int tile) const;
    // The tile a row shows (in shown order); none for a heading.
    [[nodiscard]] std::optional<int> tileOfRow(int row) const;
    [[nodiscard]] const MediaUnit &unitOfTile(int tile) const { return (*m_units)[m_order[static_cast<std::size_t>(tile)]]; }

    // Read from the choice; false while it holds other groups than those built from.
    [[nodiscard]] bool isChosen(int tile) const;
    [[nodiscard]] bool isThere(int tile) const;
    [[nodiscard]] int chosenIn(int section) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    [[nodiscard]] bool choiceIsCurrent() const { return m_choice.sharedUnits() == m_units && m_units; }

    const GroupChoice &m_choice;
    std::shared_ptr<const std::vector<MediaUnit>> m_units;
    FolderLayout m_layout = FolderLayout::year;
    GridFilter m_filter;
    std::vector<bool> m_builtThere; // the marks a filter hiding imported groups was applied to
    std::vector<std::size_t> m_order;
    std::vector<Section> m_sections;
};

} // namespace tarvane::app
