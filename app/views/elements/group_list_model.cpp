/*
 * Turns a transfer log into the rows of a list view. setLog groups the entries into lines and
 * data() has a line build its texts from m_log for the role asked. The lines refer to entries by
 * their position in m_log, so the two are always replaced together. Pictures follow later: when
 * the cache announces a key, pictureArrived finds its row through m_rowsByKey and has the view ask
 * for that decoration again.
 */
#include "app/views/elements/group_list_model.h"

#include "app/services/preview_cache.h"
#include "app/views/app_theme.h"
#include "app/views/elements/picture_tile.h"

#include <QBrush>
#include <QImage>

#include <algorithm>

namespace tarvane::app {

using namespace Qt::StringLiterals;

GroupListModel::GroupListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void GroupListModel::setPreviews(PreviewCache *previews)
{
    // A cache that is replaced must no longer announce pictures to this model.
    if (m_previews)
        disconnect(m_previews, nullptr, this, nullptr);
    m_previews = previews;
    if (previews)
        connect(previews, &PreviewCache::arrived, this, &GroupListModel::pictureArrived);
}

void GroupListModel::setLog(const LogList &log)
{
    // The same entries, the very same objects: nothing to group again (the screen refreshes far more often than
    // its log changes).
    if (log.size() == m_log.size() && (log.empty() || &log.back() == &m_log.back()))
        return;
    // The reset encloses log, lines and key index: a view that read in between would pair old
    // lines with the new log.
    beginResetModel();
    m_log = log;
    m_lines = groupLog(log);
    m_rowsByKey.clear();
    for (std::size_t row = 0; row < m_lines.size(); ++row) {
        // Lines without a group are left out of the index, so it may be shorter than m_lines.
        if (m_lines[row].grouped)
            m_rowsByKey.push_back(static_cast<int>(row));
    }
    // pictureArrived searches with the same comparison, so the order must stay this one. Keys "b"
    // in row 0 and "a" in row 1 give {1, 0}.
    std::sort(m_rowsByKey.begin(), m_rowsByKey.end(), [this](int a, int b) { return keyAt(a) < keyAt(b); });
    endResetModel();
}

int GroupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    // groupAt does not check its row, so this test has to come first.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LogGroup &line = groupAt(index.row());
    const bool grouped = line.grouped;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return line.name(m_log);
    case WordsRole:
        return line.words(m_log);
    case OthersRole: {
        const QStringList others = line.others(m_log);
        return others.isEmpty() ? QString() : u"with "_s + others.join(u", "_s);
    }
    case FailedRole:
        return line.failed;
    case GroupedRole:
        return grouped;
    case FileTypeRole:
        return fileTypeOf(line.name(m_log));
    case TargetRole:
        return line.target(m_log).value_or(QString());
    case KeyRole:
        return line.key(m_log);
    case Qt::DecorationRole:
        // m_previews becomes null when the cache is destroyed; the line then gets a null image.
        return grouped && m_previews ? m_previews->picture(line.key(m_log)) : QImage();
    case Qt::AccessibleTextRole: {
        if (!grouped)
            return line.name(m_log);
        QString said = line.name(m_log) + u", "_s + line.words(m_log);
        if (const QStringList others = line.others(m_log); !others.isEmpty())
            said += u", with "_s + others.join(u", "_s);
        return said;
    }
    case Qt::ToolTipRole: {
        // Every row the line tells, whole: the line itself is cut to the list's width.
        QStringList rows;
        for (const std::size_t row : line.rows)
            rows << m_log[row].toDisplayLine();
        return rows.join(u'\n');
    }
    case Qt::ForegroundRole:
        return line.failed ? QVariant(QBrush(AppTheme::current().colors.error)) : QVariant();
    default:
        return {};
    }
}

void GroupListModel::pictureArrived(const QString &key)
{
    const auto found = std::lower_bound(m_rowsByKey.cbegin(), m_rowsByKey.cend(), key,
                                        [this](int row, const QString &wanted) { return keyAt(row) < wanted; });
    // lower_bound gives the first key not less than the wanted one, which may be a different key:
    // that picture belongs to no line here.
    if (found == m_rowsByKey.cend() || keyAt(*found) != key)
        return;
    const QModelIndex changed = index(*found);
    Q_EMIT dataChanged(changed, changed, {Qt::DecorationRole});
}

} // namespace tarvane::app
