#pragma once

#include "app/views/elements/group_list_model.h"

#include <QFrame>

class QListView;
class QTimer;

namespace tarvane::app {

// The width a line's name may take in textWidth: all it needs when the outcome fits beside it, else what the outcome
// leaves (outcomeNeeds includes the gap before it), but never less than a third of the width.
[[nodiscard]] int nameRoomOf(int textWidth, int nameNeeds, int outcomeNeeds);

// A card filled by the summary's list: one line per group with its picture, name, what happened and its other
// files; never lower than kLinesAtLeast lines. The list is one view with a painter for its lines, so a run of
// tens of thousands of files costs no widget per line.
class GroupListCard : public QFrame
{
    Q_OBJECT
public:
    explicit GroupListCard(QWidget *parent = nullptr);

    void setLog(const LogList &log);

    [[nodiscard]] QListView *view() const { return m_view; }
    [[nodiscard]] GroupListModel *model() const { return m_model; }

    // The keys of the groups whose lines are on screen now, top first.
    [[nodiscard]] QStringList keysOnScreen() const;

    // As small as its few lines, like the transfer screen's log (see LogListCard).
    [[nodiscard]] QSize sizeHint() const override;

    static constexpr int kLinesAtLeast = 2;

Q_SIGNALS:
    // Other lines came into view (scrolled, resized, a new list): their pictures are wanted.
    void linesShown(const QStringList &keys);
    // A line was opened (double-click or Enter) that has a placed file.
    void openRequested(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GroupListModel *m_model;
    QListView *m_view;
    QTimer *m_shownLater;
};

} // namespace tarvane::app
