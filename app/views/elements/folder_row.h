#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tarvane::app {

class ElidedLabel;

// A folder the home screen names and lets the user change: its path on one line (cut in the middle when it is too
// long), the button that picks another and any further controls after it, a note when the folder is not made yet,
// and the room free where it is. The parts are named after the row: <name>Path, <name>Note and <name>Free.
class FolderRow : public QWidget
{
    Q_OBJECT
public:
    // what: the folder's name for a screen reader ("Destination folder"). pick: the button that changes the folder,
    // placed after the path; the row takes it.
    FolderRow(const QString &name, const QString &what, QPushButton *pick, QWidget *parent = nullptr);

    // Places a control after the pick button.
    void addControl(QWidget *control);

    // Shows path, or placeholder when there is none; notMadeYet promises the folder will be created; free is the room
    // where it is, none hiding that line.
    void setFolder(const std::optional<QString> &path, const QString &placeholder, bool notMadeYet,
                   const std::optional<std::int64_t> &free);

    [[nodiscard]] ElidedLabel *path() const { return m_path; }
    [[nodiscard]] QPushButton *pick() const { return m_pick; }
    [[nodiscard]] QLabel *note() const { return m_note; }
    [[nodiscard]] QLabel *free() const { return m_free; }

private:
    QString m_what;
    ElidedLabel *m_path;
    QPushButton *m_pick;
    QLabel *m_note;
    QLabel *m_free;
    QHBoxLayout *m_line;
};

} // namespace tarvane::app
