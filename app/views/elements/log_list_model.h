#pragma once

#include "app/models/log_list.h"

#include <QAbstractListModel>

namespace tarvane::app {

// The display lines of a transfer's log, for a list view.
//
// A new state usually carries the previous list with entries appended; those entries arrive as
// inserted rows (at the top when newest first), so a view over tens of thousands of lines only
// lays out what changed. Any other list (a new run, a different history) resets the model.
class LogListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Order { newestFirst, oldestFirst };

    explicit LogListModel(Order order, QObject *parent = nullptr);

    void setLog(const LogList &log);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The entry shown in row; rows are valid from 0 to rowCount() − 1.
    [[nodiscard]] const LogEntry &entryAt(int row) const;

private:
    // True when log holds every entry of m_log, the very same objects, followed by newer ones.
    [[nodiscard]] bool extendsCurrent(const LogList &log) const;

    Order m_order;
    LogList m_log;
};

} // namespace tarvane::app
