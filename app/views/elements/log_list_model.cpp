#include "app/views/elements/log_list_model.h"

#include "app/views/app_theme.h"

#include <QBrush>

namespace tarvane::app {

LogListModel::LogListModel(Order order, QObject *parent)
    : QAbstractListModel(parent)
    , m_order(order)
{
}

bool LogListModel::extendsCurrent(const LogList &log) const
{
    if (log.size() < m_log.size())
        return false;
    // Lists of one run share their store, so the same entry object at the same position means the
    // older list is a prefix of the newer one; a list rebuilt from copies never passes this.
    return m_log.empty() || &log[m_log.size() - 1] == &m_log.back();
}

void LogListModel::setLog(const LogList &log)
{
    if (!extendsCurrent(log)) {
        beginResetModel();
        m_log = log;
        endResetModel();
        return;
    }
    const int oldCount = static_cast<int>(m_log.size());
    const int added = static_cast<int>(log.size()) - oldCount;
    if (added == 0) {
        m_log = log;
        return;
    }
    const int first = m_order == Order::newestFirst ? 0 : oldCount;
    beginInsertRows({}, first, first + added - 1);
    m_log = log;
    endInsertRows();
}

int LogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_log.size());
}

const LogEntry &LogListModel::entryAt(int row) const
{
    const auto position = static_cast<std::size_t>(row);
    return m_log[m_order == Order::newestFirst ? m_log.size() - 1 - position : position];
}

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // the whole line, where the list cuts it off with "..."
    case Qt::AccessibleTextRole:
        return entryAt(index.row()).toDisplayLine();
    case Qt::ForegroundRole:
        if (entryAt(index.row()).outcome() == LogOutcome::failed)
            return QBrush(AppTheme::current().colors.error);
        return {};
    default:
        return {};
    }
}

} // namespace tarvane::app
