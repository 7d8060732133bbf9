#pragma once

#include "app/views/elements/log_list_model.h"

#include <QFrame>

class QListView;

namespace tarvane::app {

// A card filled by a scrolling list of log lines in the small body style, never lower than kLinesAtLeast lines.
class LogListCard : public QFrame
{
    Q_OBJECT
public:
    explicit LogListCard(LogListModel::Order order, QWidget *parent = nullptr);

    void setLog(const LogList &log);

    [[nodiscard]] QListView *view() const { return m_view; }
    [[nodiscard]] LogListModel *model() const { return m_model; }

    // No taller than its few lines: a screen that scrolls gives the list the height it has to spare, and a list
    // that asked for more would push the rest of the screen out of view.
    [[nodiscard]] QSize sizeHint() const override;

    static constexpr int kLinesAtLeast = 4;

private:
    LogListModel *m_model;
    QListView *m_view;
};

} // namespace tarvane::app
