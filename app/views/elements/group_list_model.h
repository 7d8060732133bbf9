#pragma once

#include "app/models/log_groups.h"

#include <QAbstractListModel>
#include <QPointer>

namespace tarvane::app {

class PreviewCache;

// A run's log as the summary lists it: one line per group of files, with its picture, then the lines about no
// device file. The whole list is grouped again only when a different log arrives (the summary gets its log once
// the run has ended), in one pass.
class GroupListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1, // QString: the group's first file, or a whole line without a group
        WordsRole,                   // QString: what happened, in words
        OthersRole,                  // QString: "with IMG_0001.MOV, IMG_0001.AAE", empty for a single file
        FailedRole,                  // bool
        GroupedRole,                 // bool: false for a line about no device file
        FileTypeRole,                // QString: what a plain tile says ("HEIC")
        TargetRole,                  // QString: the placed file that opens, empty when there is none
        KeyRole,                     // QString: the group's key, which names its picture
    };

    explicit GroupListModel(QObject *parent = nullptr);

    // Where the pictures come from; a line's DecorationRole is its picture, a null image until it is known.
    void setPreviews(PreviewCache *previews);

    void setLog(const LogList &log);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    [[nodiscard]] const LogGroup &groupAt(int row) const { return m_lines[static_cast<std::size_t>(row)]; }

private:
    void pictureArrived(const QString &key);

    QPointer<PreviewCache> m_previews;
    LogList m_log;
    std::vector<LogGroup> m_lines;
    [[nodiscard]] const QString &keyAt(int row) const { return m_lines[static_cast<std::size_t>(row)].key(m_log); }

    // The rows of the lines with a key, in the order of their keys: a picture that arrives finds its line. A sorted
    // list rather than a map, as a summary may have a hundred thousand lines.
    std::vector<int> m_rowsByKey;
};

} // namespace tarvane::app
