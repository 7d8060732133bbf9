#pragma once

#include "app/views/elements/screen_scaffold.h"

#include <optional>

class QMenu;
class QPushButton;
class QScrollArea;

namespace tarvane::app {

class CounterRow;
class GroupListCard;
class SectionCard;
class TransferController;

// The summary screen: how the transfer ended, its counters, what became of the originals, what the phone could not
// read, the log file's path, a line for every group of files with its picture, and Done. It reads only the controller's state and calls only
// finishTransfer. Its content scrolls when the window is too small for it (a large scale, a small screen).
class SummaryView : public ScreenScaffold
{
    Q_OBJECT
public:
    explicit SummaryView(TransferController &controller, QWidget *parent = nullptr);

    // Shows the controller's current state.
    void refresh();

    [[nodiscard]] SectionCard *card() const { return m_card; }
    [[nodiscard]] CounterRow *counterRow() const { return m_counters; }
    [[nodiscard]] QLabel *originalsLine() const { return m_originals; }
    [[nodiscard]] QLabel *filesLine() const { return m_files; }
    [[nodiscard]] QLabel *durationLine() const { return m_duration; }
    // Shown under the files line once the run's backup folder is found on its destination's drive.
    [[nodiscard]] QLabel *sameDriveLine() const { return m_sameDrive; }
    [[nodiscard]] QLabel *notTransferredLine() const { return m_notTransferred; }
    // What the phone could not read, by name; one line each for files and folders.
    [[nodiscard]] QLabel *unreadableLines() const { return m_unreadable; }
    [[nodiscard]] QLabel *messageLine() const { return m_message; }
    [[nodiscard]] QLabel *phoneConvertedLine() const { return m_phoneConverted; }
    [[nodiscard]] QLabel *logPathLine() const { return m_logPath; }
    [[nodiscard]] QLabel *manifestPathLine() const { return m_manifestPath; }
    // One line per group of files, failures first; a line with a placed file opens it.
    [[nodiscard]] GroupListCard *groupList() const { return m_log; }
    [[nodiscard]] QPushButton *doneButton() const { return m_done; }
    [[nodiscard]] QPushButton *openFolderButton() const { return m_openFolder; }
    // Shown only when the run had a backup folder.
    [[nodiscard]] QPushButton *openBackupButton() const { return m_openBackup; }
    [[nodiscard]] QPushButton *openLogButton() const { return m_openLog; }
    // Says so when Open folder, Open backup folder or Open log found nothing on this computer to open it with.
    [[nodiscard]] QLabel *openProblemLine() const { return m_openProblem; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }

    // The right-click menu of the log path: Copy (the selection, else the whole path), Select all, Open log.
    [[nodiscard]] QMenu *logPathMenu();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Asks for the pictures of the lines on screen once the run has ended (the device is then free again).
    void wantPictures(const QStringList &keys);
    // Where this run's files went: the log's folder, else the destination if it exists.
    [[nodiscard]] std::optional<QString> destinationFolder() const;
    // Hands path to the desktop; when nothing opens it, says so with what, and where the file or folder is.
    void open(const QString &path, const QString &what);

    TransferController &m_controller;
    SectionCard *m_card;
    CounterRow *m_counters;
    QLabel *m_files;
    QLabel *m_sameDrive;
    QLabel *m_duration;
    QLabel *m_notTransferred;
    QLabel *m_unreadable;
    QLabel *m_originals;
    QLabel *m_message;
    QLabel *m_phoneConverted;
    QLabel *m_logPath;
    QLabel *m_manifestPath;
    GroupListCard *m_log;
    QScrollArea *m_scroll;
    QLabel *m_openProblem;
    QPushButton *m_openFolder;
    QPushButton *m_openBackup;
    QPushButton *m_openLog;
    QPushButton *m_done;
};

} // namespace tarvane::app
