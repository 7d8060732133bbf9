#pragma once

#include "app/views/confirm_dialog.h"
#include "app/views/elements/screen_scaffold.h"

#include <QPointer>
#include <QTimer>

#include <chrono>

class QBoxLayout;
class QGridLayout;
class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tarvane::app {

class ElidingButton;

class FolderRow;
class GlyphLabel;
class PictureGridView;
class SectionCard;
class Spinner;
class SwitchTile;
class TransferController;

// The home screen: the device found and its media, the destination, the options, and the start button.
// It shows the controller's fields and calls its operations; it keeps no state of its own.
// Its controls carry object names (deviceStatusIcon, deviceStatus, mediaLine, deviceBox, releaseButton, releaseNote, refreshButton,
// destinationSummary, backupSummary, optionsSummary, settingsPanel, emptySteps,
// chosenLine, filterBox, hideImportedBox, selectAllButton, selectNewButton, selectNoneButton, pictureGrid, destinationPath, chooseButton, destinationNote, destinationFree, addBackupButton, backupRow, backupPath, changeBackupButton,
// removeBackupButton, backupNote, backupFree, layoutBox, copyOnlySwitch, heicSwitch, settingsNote, startButton) so that tests and tools can
// find them.
class HomeView : public ScreenScaffold
{
    Q_OBJECT
public:
    explicit HomeView(TransferController &controller, QWidget *parent = nullptr);

    // Shows the controller's current fields.
    void refresh();

    // What Start does: the folders are looked at again, then the confirmation asks.
    void askToStart();

    // The confirmation dialog while it is open.
    [[nodiscard]] ConfirmDialog *openDialog() const { return m_dialog; }
    // Looks for phones plugged in or out every kDevicePollInterval while the screen is shown, unless the host
    // follows the system's hot-plug events (the controller's hotplugSource() is udev).
    [[nodiscard]] QTimer &devicePoll() { return m_devicePoll; }

    static constexpr std::chrono::milliseconds kDevicePollInterval{10000};

protected:
    // Tell the controller whether this screen is in view: a locked phone is looked at again only then.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // How many rows the filters, the chosen line and its buttons take above the grid.
    enum class PictureHeaderRows { one, filtersAndButtons, filtersAbove, three };
    // Asks before a run, with what the home screen counted.
    void openConfirmation();
    // Why Start is off, beside it; hidden while it is on.
    void showStartNote();
    void showDeviceChoice();
    // Starts and stops the timer above as the controller's fields ask.
    void followDeviceWatch();
    // Shown, and not behind the confirmation: what the screen's own looks at the device wait for.
    [[nodiscard]] bool inView() const;
    QWidget *buildDeviceCard();
    // "Release it" (while the file manager holds the device) and why the last release did not work.
    QWidget *buildReleaseControls();
    void showRelease();
    QWidget *buildDestinationCard();
    // "Also copy to": off, one button offers a backup folder; on, the folder with its own picker and a way to turn it
    // off.
    QWidget *buildBackupRow();
    void showBackup();
    QWidget *buildOptionsCard();
    // Below the options, while the settings will not be kept: why.
    QWidget *buildSettingsNote();
    void showSettingsNote();
    // The device's groups to choose from, with what is chosen above them; shown while the device is ready and listed.
    QWidget *buildPicturesCard();
    void showPictures();
    void arrangePictureHeader(PictureHeaderRows rows);
    // One row naming the destination, the backup folder and the options; each opens the panel of their controls.
    QWidget *buildSummaries();
    void showSummaries();
    // The destination's and the options' cards, shown while opened or while a folder needs something done.
    QWidget *buildSettingsPanel();
    void openSettings(bool open, QPushButton *from);
    // The panel is as high as its cards, or less in a small window (it scrolls then).
    void fitPanel();
    // While there are no pictures to show: what to do, step by step.
    QWidget *buildEmptySteps();
    void showEmptySteps(const QStringList &reasons);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Where the keyboard starts: the folder choice while there is none, the grid while it shows pictures, else
    // Refresh or Start.
    [[nodiscard]] QWidget *firstThingToDo() const;
    // Moves the focus there when what comes first changed and the user's focus is not elsewhere; always with always.
    void placeFocus(bool always);

    TransferController &m_controller;
    GlyphLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_mediaLine = nullptr;
    Spinner *m_spinner = nullptr;
    QToolButton *m_refresh = nullptr;
    FolderRow *m_destination = nullptr;
    QPushButton *m_addBackup = nullptr;
    QWidget *m_alsoCopyTo = nullptr; // the caption and the row, shown while a backup folder is set
    FolderRow *m_alsoCopyToRow = nullptr;
    QToolButton *m_removeBackup = nullptr;
    QComboBox *m_layout = nullptr;
    SwitchTile *m_copyOnly = nullptr;
    SwitchTile *m_convertHeic = nullptr;
    SwitchTile *m_verifyAll = nullptr;
    QWidget *m_settingsNote = nullptr;
    QLabel *m_settingsNoteText = nullptr;
    QPushButton *m_start = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QScrollArea *m_panel = nullptr;
    QWidget *m_header = nullptr;
    QBoxLayout *m_headerLayout = nullptr;
    QWidget *m_summaries = nullptr;
    bool m_panelOpen = false;
    ElidingButton *m_destinationSummary = nullptr;
    ElidingButton *m_backupSummary = nullptr;
    ElidingButton *m_optionsSummary = nullptr;
    QLabel *m_emptySteps = nullptr;
    QPushButton *m_selectAll = nullptr;
    QWidget *m_deviceCard = nullptr;
    QWidget *m_destinationCard = nullptr;
    QWidget *m_pictures = nullptr;
    QLabel *m_chosenLine = nullptr;
    QPushButton *m_selectNew = nullptr;
    QPushButton *m_selectNone = nullptr;
    QComboBox *m_filter = nullptr;
    QCheckBox *m_hideImported = nullptr;
    QWidget *m_filters = nullptr;
    QWidget *m_selectButtons = nullptr;
    QWidget *m_pictureHeader = nullptr;
    QGridLayout *m_pictureHeaderLayout = nullptr;
    PictureHeaderRows m_pictureHeaderRows = PictureHeaderRows::one;
    PictureGridView *m_grid = nullptr;
    GlyphLabel *m_startNoteIcon = nullptr;
    QLabel *m_startNote = nullptr; // why Start is off, beside it
    bool m_checking = false;       // the destination is looked at once more before the question
    QComboBox *m_devices = nullptr;
    QPushButton *m_release = nullptr;
    QLabel *m_releaseNote = nullptr;
    QPointer<ConfirmDialog> m_dialog;
    QTimer m_devicePoll;
    QPointer<QWidget> m_focusTarget;
    QPointer<QWidget> m_focusHeldFor; // where Qt put the focus while the first thing to do could not take it
};

} // namespace tarvane::app
