/*
 * Builds the home screen out of plain widgets and keeps it in step with TransferController. The
 * constructor assembles the settings note, header, settings panel, pictures and empty-state text
 * through the build methods. From then on refresh() reads the controller's state afresh and hands
 * it to the show methods, so no widget is the source of truth for a setting. Clicks go the other
 * way, as calls on the controller started through runDetached. The event filter rearranges the two
 * header rows and caps the panel's height as widths and contents change. Starting goes from
 * askToStart through the controller's check to openConfirmation, and only an accepted dialog
 * starts the transfer.
 */
#include "app/views/home_view.h"

#include "app/controllers/transfer_controller.h"
#include "app/models/amount_text.h"
#include "app/views/confirm_dialog.h"
#include "app/views/detached_call.h"
#include "app/views/device_text.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/drop_down.h"
#include "app/views/elements/folder_row.h"
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/picture_grid_view.h"
#include "app/views/elements/scrim.h"
#include "app/views/elements/section_card.h"
#include "app/views/elements/spinner.h"
#include "app/views/elements/styled_label.h"
#include "app/views/elements/switch_tile.h"
#include "app/views/elements/toggle_switch.h"

#include "app/views/elements/eliding_button.h"
#include "app/views/elements/flow_layout.h"
#include "app/views/start_reasons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

// Puts the widgets side by side and gives all spare width to the one at stretchIndex, counted from
// 0. An index that matches no widget leaves each with stretch 0. The layout sits on the container,
// so adding a widget makes the container its parent; the container itself has no parent until the
// caller places it in a layout.
QWidget *row(std::initializer_list<QWidget *> widgets, int stretchIndex)
{
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    int index = 0;
    // The index is compared before it is raised: with stretchIndex 1, the second of four widgets
    // gets stretch 1 and the others get 0.
    for (QWidget *widget : widgets)
        layout->addWidget(widget, index++ == stretchIndex ? 1 : 0);
    return container;
}

// Widgets side by side at their own widths, centred on one line, 8 units apart.
QWidget *centredRow(std::initializer_list<QWidget *> widgets)
{
    // As in row(), the container takes over the widgets as their parent, and the caller must place
    // the container.
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    return container;
}

} // namespace

// Creates the whole screen once, and no widget is rebuilt later. The order matters: the event
// filters, the tab order and the closing refresh() all use member widgets that the build methods
// set.
HomeView::HomeView(TransferController &controller, QWidget *parent)
    : ScreenScaffold(parent)
    , m_controller(controller)
{
    setTitle(u"Tarvane"_s);

    // The window is the grid's: a compact header (the phone's line, then one row of summaries that open the
    // folders and options), the pictures filling the rest, and Start below. Nothing around the grid scrolls.
    auto *column = new QWidget;
    column->setObjectName(u"ScreenBody"_s);
    m_cards = new QVBoxLayout(column);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    // Said first, where the window opens: every choice below is one that will not be kept.
    m_cards->addWidget(buildSettingsNote());
    // The phone's line and the summaries share one row: every line above the pictures is one less row of them.
    m_deviceCard = buildDeviceCard();
    // In a narrow window the summaries go below it.
    m_header = new QWidget;
    m_headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(8);
    m_headerLayout->addWidget(m_deviceCard, 1);
    m_summaries = buildSummaries();
    m_headerLayout->addWidget(m_summaries, 0);
    // Installed once m_deviceCard, m_summaries and m_headerLayout are set, because the filter
    // measures all three. The settings panel does not exist yet at this point, which is why
    // eventFilter tests m_panel before using it.
    m_header->installEventFilter(this);
    m_cards->addWidget(m_header);
    m_cards->addWidget(buildSettingsPanel());
    // The pictures and the empty-state text stand in for one another: showEmptySteps shows the
    // text just when the pictures are hidden. The stretches of 3 and 1 therefore serve to give
    // whichever is shown the height left over by the note, header and panel, which have none.
    m_cards->addWidget(buildPicturesCard(), 3);
    m_cards->addWidget(buildEmptySteps(), 1);
    body()->addWidget(column);

    m_startNoteIcon = new GlyphLabel(Glyph::warningAmber, 20, AppTheme::current().colors.warning);
    m_startNote = styledLabel(TextStyle::bodyMedium);
    m_startNote->setObjectName(u"startNote"_s);
    m_startNote->setWordWrap(true);
    m_startNote->setTextFormat(Qt::PlainText);
    m_start = makeButton(ButtonKind::filled, u"Start copy"_s, Glyph::driveFileMove);
    m_start->setObjectName(u"startButton"_s);
    bottomBar()->addWidget(m_startNoteIcon, 0, Qt::AlignVCenter);
    bottomBar()->addWidget(m_startNote, 1);
    bottomBar()->addWidget(m_start, 0, Qt::AlignVCenter);
    connect(m_start, &QPushButton::clicked, this, &HomeView::askToStart);

    // Phones come and go while the screen waits. The host tells of them when it follows the system's hot-plug
    // events; otherwise a quiet look now and then notices them.
    m_devicePoll.setInterval(kDevicePollInterval);
    connect(&m_devicePoll, &QTimer::timeout, this, [this] {
        // The timer keeps running while the screen is hidden or the confirmation is open; those
        // ticks do nothing, and polling resumes with the next tick once the screen is in view.
        if (inView())
            runDetached(m_controller.pollDevices());
    });

    // Tab goes down the screen as it reads: device, destination, options, start.
    QWidget *order[] = {m_devices, m_release, m_refresh, m_destinationSummary, m_backupSummary, m_optionsSummary,
                        m_destination->pick(), m_addBackup, m_alsoCopyToRow->pick(), m_removeBackup, m_layout,
                        m_copyOnly->toggle(), m_convertHeic->toggle(), m_verifyAll->toggle(), m_filter, m_hideImported, m_selectAll, m_selectNew,
                        m_selectNone, m_grid, m_start};
    // Links each control to the one before it, so a control's place in the array is its place in
    // the tab order. QWidget::setTabOrder needs both widgets in the same window, so this has to
    // wait until the column and the bottom bar have been added to the screen. A new control must
    // be put into the array to get its place.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // A control the keyboard reaches in the settings panel is brought into its view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The signal comes from the whole application, so now can be null when the focus leaves
        // the program, or a widget of some other window. Only a control inside the visible panel's
        // content is scrolled to, with a margin of 8 units.
        if (now && m_panel->isVisible() && m_panel->widget()->isAncestorOf(now))
            m_panel->ensureWidgetVisible(now, 8, 8);
    });

    // Has to be the last step: it touches nearly every member widget created above, and it also
    // decides whether the device timer starts.
    refresh();
}

// Builds the phone's line: status icon, texts, spinner and Refresh. The text column also holds the
// device list and the release controls, and takes the spare width. Texts and visibility are left
// to refresh(), showDeviceChoice() and showRelease().
QWidget *HomeView::buildDeviceCard()
{
    const ThemeColors &colors = AppTheme::current().colors;
    m_statusIcon = new GlyphLabel(Glyph::infoOutline, 24, colors.onSurfaceVariant);
    m_statusIcon->setObjectName(u"deviceStatusIcon"_s);
    m_statusText = styledLabel(TextStyle::bodyLarge);
    m_statusText->setObjectName(u"deviceStatus"_s);
    m_statusText->setWordWrap(true);
    // The device names itself: its name is shown as written, never read as markup.
    m_statusText->setTextFormat(Qt::PlainText);
    m_mediaLine = styledLabel(TextStyle::bodySmall);
    m_mediaLine->setObjectName(u"mediaLine"_s);
    m_mediaLine->setWordWrap(true);
    m_mediaLine->setTextFormat(Qt::PlainText);
    setForeground(m_mediaLine, colors.onSurfaceVariant);
    m_spinner = new Spinner(20);
    m_refresh = makeIconButton(Glyph::refresh, u"Refresh"_s);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, [this] { runDetached(m_controller.refreshDevices()); });

    auto *texts = new QWidget;
    auto *textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(2);
    textLayout->addWidget(m_statusText);
    textLayout->addWidget(m_mediaLine);

    // Shown only when more than one phone is connected: which one the transfer takes.
    m_devices = new DropDown;
    m_devices->setObjectName(u"deviceBox"_s);
    m_devices->setAccessibleName(u"Device to copy from"_s);
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The item's position is used as an index into the controller's current device list, so the
    // names in the box must stay in the order of that list. The bounds are checked because the
    // list is read at the time of the choice, when it may be shorter than when the box was filled.
    connect(m_devices, &QComboBox::activated, this, [this](int index) {
        const auto &devices = m_controller.appleDevices();
        if (index >= 0 && index < static_cast<int>(devices.size()))
            runDetached(m_controller.chooseDevice(devices[static_cast<std::size_t>(index)].id()));
    });
    textLayout->addWidget(m_devices, 0, Qt::AlignLeft);
    textLayout->addWidget(buildReleaseControls());

    return row({m_statusIcon, texts, m_spinner, m_refresh}, 1);
}

// Builds the filters, the line saying what is chosen, the selection buttons and the grid, all
// inside m_pictures, so showPictures can show or hide them with one call. The three header groups
// must exist before arrangePictureHeader places them.
QWidget *HomeView::buildPicturesCard()
{
    m_selectNew = makeButton(ButtonKind::text, u"Select new"_s);
    m_selectNew->setObjectName(u"selectNewButton"_s);
    m_selectNew->setAccessibleDescription(u"Chooses every photo and video not imported yet, and only those"_s);
    connect(m_selectNew, &QPushButton::clicked, this, [this] { m_grid->chooseShown(PictureGridView::Choose::onlyNew); });
    m_selectNone = makeButton(ButtonKind::text, u"Select none"_s);
    m_selectNone->setObjectName(u"selectNoneButton"_s);
    connect(m_selectNone, &QPushButton::clicked, this, [this] { m_grid->chooseShown(PictureGridView::Choose::none); });
    m_selectAll = makeButton(ButtonKind::text, u"Select all"_s);
    m_selectAll->setObjectName(u"selectAllButton"_s);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { m_grid->chooseShown(PictureGridView::Choose::all); });
    m_grid = new PictureGridView(m_controller);

    // What the grid shows; the buttons beside act on that, and what it hides keeps its choice.
    m_filter = new DropDown;
    m_filter->setObjectName(u"filterBox"_s);
    m_filter->setAccessibleName(u"Show"_s);
    // Items are added in the order of GridFilter::kKinds; the lambda below turns the box's index
    // back into a kind by that same order.
    for (const GridFilter::Kind kind : GridFilter::kKinds)
        m_filter->addItem(GridFilter::label(kind));
    m_hideImported = new QCheckBox(u"Hide already imported"_s);
    m_hideImported->setObjectName(u"hideImportedBox"_s);
    // Shared by the box and the check box, so each change sends both settings together and neither
    // overwrites the other.
    const auto filter = [this] {
        // An empty combo box reports -1, which becomes 0 here, and the upper bound is the last
        // kind. The array access below therefore stays in range as long as there is at least one
        // kind.
        const int index = std::clamp(m_filter->currentIndex(), 0, static_cast<int>(GridFilter::kKinds.size()) - 1);
        m_grid->setFilter({.kind = GridFilter::kKinds[static_cast<std::size_t>(index)], .hideImported = m_hideImported->isChecked()});
        // The line above the grid counts what the filter shows, so it has to be written again
        // after the filter changes.
        showPictures();
    };
    connect(m_filter, &QComboBox::activated, this, filter);
    connect(m_hideImported, &QCheckBox::toggled, this, filter);
    m_grid->setMinimumHeight(120);
    m_grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // What is chosen heads the grid, with the buttons that choose; no card around them: the pictures take the room.
    m_chosenLine = styledLabel(TextStyle::titleSmall);
    m_chosenLine->setObjectName(u"chosenLine"_s);
    m_chosenLine->setWordWrap(true);
    m_chosenLine->setTextFormat(Qt::PlainText);
    m_selectButtons = centredRow({m_selectAll, m_selectNew, m_selectNone});
    m_filters = centredRow({m_filter, m_hideImported});
    // One row of filters, what is chosen and the buttons where the width allows; else the filters and the
    // buttons share a row above what is chosen, and only in the narrowest window does each take its own row.
    m_pictureHeader = new QWidget;
    m_pictureHeaderLayout = new QGridLayout(m_pictureHeader);
    m_pictureHeaderLayout->setContentsMargins(0, 0, 0, 0);
    m_pictureHeaderLayout->setHorizontalSpacing(8);
    m_pictureHeaderLayout->setVerticalSpacing(4);
    // Called before the event filter is installed, so that m_pictureHeaderRows holds a real
    // arrangement by the time the filter compares against it.
    arrangePictureHeader(PictureHeaderRows::one);
    m_pictureHeader->installEventFilter(this);
    m_pictures = new QWidget;
    auto *column = new QVBoxLayout(m_pictures);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_pictureHeader);
    column->addWidget(m_grid, 1);
    return m_pictures;
}

// Moves the same three widgets to other cells of one grid layout. They stay children of
// m_pictureHeader throughout, so nothing is created or destroyed, and the arrangement is
// remembered in m_pictureHeaderRows for eventFilter to compare with. On the first call there is
// nothing to remove, and removeWidget then does nothing.
void HomeView::arrangePictureHeader(PictureHeaderRows rows)
{
    for (QWidget *widget : std::initializer_list<QWidget *>{m_filters, m_chosenLine, m_selectButtons})
        m_pictureHeaderLayout->removeWidget(widget);
    // A grid layout keeps its column stretches when its widgets are removed. Without this reset,
    // going from another arrangement to three rows would leave column 1 stretching beside column
    // 2.
    for (int column = 0; column < 3; ++column)
        m_pictureHeaderLayout->setColumnStretch(column, 0);
    switch (rows) {
    case PictureHeaderRows::one:
        m_pictureHeaderLayout->addWidget(m_filters, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_pictureHeaderLayout->addWidget(m_chosenLine, 0, 1);
        m_pictureHeaderLayout->addWidget(m_selectButtons, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
        m_pictureHeaderLayout->setColumnStretch(1, 1);
        break;
    case PictureHeaderRows::filtersAndButtons:
        m_pictureHeaderLayout->addWidget(m_filters, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_pictureHeaderLayout->addWidget(m_selectButtons, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
        // Row 1, column 0, spanning one row and three columns: the text runs under both the
        // filters and the buttons.
        m_pictureHeaderLayout->addWidget(m_chosenLine, 1, 0, 1, 3);
        m_pictureHeaderLayout->setColumnStretch(1, 1);
        break;
    case PictureHeaderRows::filtersAbove:
        m_pictureHeaderLayout->addWidget(m_filters, 0, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
        // Spans columns 0 and 1, so the text gets the stretch of column 1 while the buttons keep
        // their own width in column 2.
        m_pictureHeaderLayout->addWidget(m_chosenLine, 1, 0, 1, 2);
        m_pictureHeaderLayout->addWidget(m_selectButtons, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
        m_pictureHeaderLayout->setColumnStretch(1, 1);
        break;
    case PictureHeaderRows::three:
        m_pictureHeaderLayout->addWidget(m_filters, 0, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
        m_pictureHeaderLayout->addWidget(m_chosenLine, 1, 0, 1, 3);
        m_pictureHeaderLayout->addWidget(m_selectButtons, 2, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
        m_pictureHeaderLayout->setColumnStretch(2, 1);
        break;
    }
    m_pictureHeaderRows = rows;
}

// Shows the pictures only for a ready phone with at least one group, then writes what is chosen.
// The grid is refreshed before the counts are taken, since the filtered form reads them from the
// grid's model. The unfiltered form uses the controller's totals. showEmptySteps relies on the
// visibility set here.
void HomeView::showPictures()
{
    const GroupChoice &choice = m_controller.choice();
    const bool shown = m_controller.deviceStatus() == DeviceStatus::ready && choice.size() > 0;
    m_pictures->setVisible(shown);
    // Also while hidden: the groups of a device gone are let go.
    m_grid->refresh();
    if (!shown)
        return;
    // Only exactly 1 takes the singular: 0 and 2 both give "files".
    const auto count = [](std::int64_t n, const QString &one, const QString &many) {
        return formatCount(n) + u' ' + (n == 1 ? one : many);
    };
    const GridFilter &filter = m_grid->filter();
    if (!filter.narrows()) {
        const GroupChoice::Totals &totals = choice.totals();
        // The noun follows the total, not the chosen number: with 1 of 12 groups chosen and 3
        // files in it, the line begins "1 of 12 photos and videos chosen (3 files, " and ends with
        // the size.
        m_chosenLine->setText(formatCount(totals.groups) + u" of "_s
                              + count(static_cast<std::int64_t>(choice.size()), u"photo or video chosen"_s, u"photos and videos chosen"_s) + u" ("_s
                              + count(totals.files, u"file"_s, u"files"_s) + u", "_s + formatBytes(totals.bytes) + u')');
        return;
    }
    // Filtered: the count is of what is shown, and what the run takes besides is said, never left out of sight.
    const PictureGridModel::Shown inView = m_grid->gridModel().shown();
    QString line = inView.groups == 0 ? u"Nothing here matches the filter."_s
                                     : formatCount(inView.chosen) + u" of "_s
            + count(inView.groups, u"shown photo or video chosen"_s, u"shown photos and videos chosen"_s) + u" ("_s
            + count(inView.files, u"file"_s, u"files"_s) + u", "_s + formatBytes(inView.bytes) + u')';
    if (inView.hiddenChosen > 0) {
        const std::int64_t n = inView.hiddenChosen;
        // Names the hidden choice by what it consists of, tested in order: all videos, all
        // screenshots, then neither of the two, which makes them photos. With 5 hidden and 2 of
        // them videos none of these holds, so the text says "photos and videos". One hidden
        // screenshot gives "1 chosen screenshot is hidden by the filter".
        const QString what = inView.hiddenChosenVideos == n ? (n == 1 ? u"video"_s : u"videos"_s)
            : inView.hiddenChosenScreenshots == n           ? (n == 1 ? u"screenshot"_s : u"screenshots"_s)
            : inView.hiddenChosenVideos == 0 && inView.hiddenChosenScreenshots == 0 ? (n == 1 ? u"photo"_s : u"photos"_s)
                                                                                  : (n == 1 ? u"photo or video"_s : u"photos and videos"_s);
        line += u" \u00b7 "_s + formatCount(n) + u" chosen "_s + what + (n == 1 ? u" is"_s : u" are"_s)
            + u" hidden by the filter"_s;
    }
    m_chosenLine->setText(line);
}

// Makes the three checkable buttons that open the settings panel. Their texts come from
// showSummaries, which also keeps all three in the same checked state, so any of them closes a
// panel that another one opened.
QWidget *HomeView::buildSummaries()
{
    // Each names what it opens; the panel below holds the controls themselves.
    const auto summary = [this](const QString &name, Glyph glyph, const QString &accessibleName) {
        auto *button = new ElidingButton;
        styleButton(button, ButtonKind::outlined, glyph);
        button->setObjectName(name);
        button->setAccessibleName(accessibleName);
        button->setCheckable(true);
        // A checkable button flips before it sends clicked, so the value is the new state: true
        // asks to open the panel and false to close it.
        connect(button, &QPushButton::clicked, this, [this, button](bool open) { openSettings(open, button); });
        return button;
    };
    m_destinationSummary = summary(u"destinationSummary"_s, Glyph::folder, u"Destination folder settings"_s);
    m_backupSummary = summary(u"backupSummary"_s, Glyph::add, u"Backup folder settings"_s);
    m_optionsSummary = summary(u"optionsSummary"_s, Glyph::tune, u"Options"_s);
    auto *container = new QWidget;
    auto *flow = new FlowLayout(8, 8, container);
    flow->setContentsMargins(0, 0, 0, 0);
    // A short row of three rather than three rows: every row above the grid is one less row of pictures.
    flow->setShrinksBeforeWrapping(true);
    flow->addWidget(m_destinationSummary);
    flow->addWidget(m_backupSummary);
    flow->addWidget(m_optionsSummary);
    return container;
}

// Stacks the destination and options cards in a scroll area. It starts hidden, and showSummaries
// decides when it is seen.
QWidget *HomeView::buildSettingsPanel()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_destinationCard = buildDestinationCard();
    column->addWidget(m_destinationCard);
    column->addWidget(buildOptionsCard());
    m_panel = new QScrollArea;
    m_panel->setObjectName(u"settingsPanel"_s);
    m_panel->setWidget(content);
    // The content is kept as wide as the viewport, which goes with the horizontal scroll bar being
    // turned off: a wide card is squeezed or wrapped and is not scrolled sideways.
    m_panel->setWidgetResizable(true);
    m_panel->setFrameShape(QFrame::NoFrame);
    m_panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panel->setFocusPolicy(Qt::NoFocus);
    m_panel->setVisible(false);
    // The panel takes no more than its cards need, and shares a small window with the pictures.
    m_panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // A change inside the cards, such as the backup row appearing, posts a LayoutRequest to this
    // widget; eventFilter answers by fitting the panel's height again.
    content->installEventFilter(this);
    return m_panel;
}

// Stores what the user asked for and lets refresh() apply it. A request to close is recorded even
// when a folder problem keeps the panel open; the panel then closes by itself once the problem is
// gone. When opening, the focus moves to the control that belongs to the pressed summary.
void HomeView::openSettings(bool open, QPushButton *from)
{
    m_panelOpen = open;
    // Comes before the focus is set: it makes the panel visible and settles which of the two
    // backup controls is shown.
    refresh();
    if (!open)
        return;
    // The backup summary has two possible targets because only one is visible at a time: the row's
    // button when a backup is set, the add button when not. Any other button than the options and
    // backup summaries leads to the destination.
    QWidget *first = from == m_optionsSummary ? static_cast<QWidget *>(m_layout)
        : from == m_backupSummary && m_controller.settings().hasBackup() ? static_cast<QWidget *>(m_alsoCopyToRow->pick())
        : from == m_backupSummary ? static_cast<QWidget *>(m_addBackup)
                                  : static_cast<QWidget *>(m_destination->pick());
    first->setFocus(Qt::OtherFocusReason);
}

// Writes the three summaries, then settles whether the panel is open. Each folder is read through
// its optional only after hasDestination or hasBackup has said it is there; the tooltip falls back
// to an empty string.
void HomeView::showSummaries()
{
    const AppSettings &settings = m_controller.settings();
    // A summary names the folder, not its path (the tooltip has that), and a long name gives up its middle.
    const auto folderName = [](const QString &path) {
        // QFileInfo gives an empty file name for a path that ends in a slash, such as "/" or
        // "/media/usb/", so the whole path is shown in that case.
        QString name = QFileInfo(path).fileName();
        if (name.isEmpty())
            name = path;
        constexpr qsizetype kLongest = 24;
        // A shortened name is again 24 characters long: the first 12, the ellipsis and the last
        // 11. A name of exactly 24 is left whole.
        return name.size() <= kLongest ? name : name.left(kLongest / 2) + u"\u2026"_s + name.right(kLongest / 2 - 1);
    };
    // When the free space is not known, this part is empty and the summary ends after the folder's
    // name.
    const auto free = [](const std::optional<std::int64_t> &bytes) {
        return bytes ? u" \u00b7 "_s + formatBytes(*bytes) + u" free"_s : QString();
    };
    if (settings.hasDestination())
        m_destinationSummary->setWholeText(u"Save to "_s, folderName(*settings.destination()), free(m_controller.destinationFree()));
    else
        m_destinationSummary->setWholeText({}, u"Choose a folder"_s);
    m_destinationSummary->setToolTip(settings.destination().value_or(QString()));
    if (settings.hasBackup())
        m_backupSummary->setWholeText(u"Backup to "_s, folderName(*settings.backup()), free(m_controller.backupFree()));
    else
        m_backupSummary->setWholeText({}, u"No backup"_s);
    m_backupSummary->setToolTip(settings.backup().value_or(QString()));
    m_optionsSummary->setWholeText({}, FolderLayout(settings.layout().value()).label(),
                                   u" \u00b7 "_s + (settings.copyOnly() ? u"copy"_s : u"move"_s)
                                       + (settings.convertHeicToJpg() ? u" \u00b7 JPG too"_s : QString()));
    // The panel opens by itself while a folder needs doing something about.
    const bool needed = !settings.hasDestination() || m_controller.destinationProblem() || m_controller.backupProblem();
    // The need is not written into m_panelOpen, so a panel that opened by itself goes away when
    // the need does, while one the user opened stays.
    const bool open = m_panelOpen || needed;
    m_panel->setVisible(open);
    // Also puts back the flip that a click made on a button when the panel stays open regardless.
    // setChecked does not send clicked, so this cannot lead back into openSettings.
    for (QPushButton *button : {m_destinationSummary, m_backupSummary, m_optionsSummary})
        button->setChecked(open);
    // Must follow setVisible, because fitPanel returns at once for a hidden panel.
    fitPanel();
}

// Caps the panel at the height its content asks for, so it does not take spare room from the
// pictures. Called when the panel's visibility is settled and whenever its content posts a
// LayoutRequest. The limit is set only when it differs, so repeated calls cause no further layout
// work.
void HomeView::fitPanel()
{
    if (m_panel->isHidden())
        return;
    const int content = m_panel->widget()->sizeHint().height();
    if (m_panel->maximumHeight() != content)
        m_panel->setMaximumHeight(content);
}

// Watches three widgets: the panel's content, the main header and the pictures' header. It only
// reacts and never swallows an event, as each one is passed on to the base class. Both headers are
// changed only when the result differs, because a new arrangement posts another LayoutRequest that
// comes back here.
bool HomeView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_panel && watched == m_panel->widget() && event->type() == QEvent::LayoutRequest)
        fitPanel();
    if (watched == m_header && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // The device line counts with its smallest width, as its text can wrap, and the summaries
        // with the width they prefer. For example 300 + 8 + 420 = 728: a header 728 wide keeps
        // them side by side, and one 727 wide puts the summaries below.
        const int needed = m_deviceCard->minimumSizeHint().width() + m_headerLayout->spacing() + m_summaries->sizeHint().width();
        const auto direction = needed <= m_header->width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_headerLayout->direction() != direction)
            m_headerLayout->setDirection(direction);
    }
    if (watched == m_pictureHeader && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // Room for the filters, the buttons and a line of some 36 characters beside them; the line may wrap in two
        // beside the buttons before each takes a row of its own.
        const int line = m_chosenLine->fontMetrics().averageCharWidth() * 36;
        const int spacing = m_pictureHeaderLayout->horizontalSpacing();
        const int sides = m_filters->sizeHint().width() + spacing + m_selectButtons->sizeHint().width();
        const int width = m_pictureHeader->width();
        const int buttons = m_selectButtons->sizeHint().width();
        // The tests go from the widest arrangement to the narrowest, and the first that fits wins.
        // With filters 300 wide, buttons 240, spacing 8 and a line of 252, sides is 548. One row
        // then needs 808, filters beside buttons need 548, and filters above need 240 + 8 + 168 =
        // 416. Anything narrower gets three rows.
        PictureHeaderRows rows = PictureHeaderRows::three;
        if (sides + spacing + line <= width)
            rows = PictureHeaderRows::one;
        else if (sides <= width)
            rows = PictureHeaderRows::filtersAndButtons;
        else if (buttons + spacing + line * 2 / 3 <= width)
            rows = PictureHeaderRows::filtersAbove;
        if (rows != m_pictureHeaderRows)
            arrangePictureHeader(rows);
    }
    return ScreenScaffold::eventFilter(watched, event);
}

QWidget *HomeView::buildEmptySteps()
{
    m_emptySteps = styledLabel(TextStyle::bodyLarge);
    m_emptySteps->setObjectName(u"emptySteps"_s);
    m_emptySteps->setWordWrap(true);
    m_emptySteps->setTextFormat(Qt::PlainText);
    m_emptySteps->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_emptySteps->setContentsMargins(24, 24, 24, 24);
    setForeground(m_emptySteps, AppTheme::current().colors.onSurfaceVariant);
    return m_emptySteps;
}

// Fills the space where the pictures would be with what is left to do. It must run after
// showPictures in the same refresh, since it goes by whether that hid them.
void HomeView::showEmptySteps(const QStringList &reasons)
{
    // isHidden tells what was asked for with setVisible, even while the screen itself is not on
    // show. isVisible would be false for the pictures before the window first opens.
    const bool shown = m_pictures->isHidden();
    m_emptySteps->setVisible(shown);
    if (!shown)
        return;
    // Stays empty when no search is running and there are no reasons, which also clears a text
    // left from before.
    QString text;
    if (m_controller.deviceStatus() == DeviceStatus::searching || m_controller.deviceStatus() == DeviceStatus::unknown)
        text = u"Looking for your iPhone or iPad\u2026"_s;
    else if (reasons.size() == 1) // one step is said, not numbered
        text = u"To copy your photos: "_s + reasons.front();
    else if (!reasons.isEmpty()) {
        text = u"To copy your photos:"_s;
        // The list counts from 0 and the steps from 1: two reasons give a line starting "1. " and
        // one starting "2. " under the heading.
        for (qsizetype i = 0; i < reasons.size(); ++i)
            text += u"\n"_s + QString::number(i + 1) + u". "_s + reasons[i];
    }
    m_emptySteps->setText(text);
}

QWidget *HomeView::buildReleaseControls()
{
    m_release = makeButton(ButtonKind::outlined, u"Release it"_s, Glyph::eject);
    m_release->setObjectName(u"releaseButton"_s);
    m_release->setAccessibleDescription(u"Asks your file manager to let go of the iPhone, then searches again"_s);
    connect(m_release, &QPushButton::clicked, this, [this] { runDetached(m_controller.releaseDevice()); });
    m_releaseNote = styledLabel(TextStyle::bodySmall);
    m_releaseNote->setObjectName(u"releaseNote"_s);
    m_releaseNote->setWordWrap(true);
    m_releaseNote->setTextFormat(Qt::PlainText);
    setForeground(m_releaseNote, AppTheme::current().colors.onSurfaceVariant);

    // showRelease hides and shows this container through m_release->parentWidget(), so the button
    // has to stay a direct child of it, together with the note.
    auto *controls = new QWidget;
    auto *column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_release, 0, Qt::AlignLeft);
    column->addWidget(m_releaseNote);
    return controls;
}

QWidget *HomeView::buildDestinationCard()
{
    auto *choose = makeButton(ButtonKind::outlined, u"Choose destination folder"_s, Glyph::folderOpen);
    choose->setObjectName(u"chooseButton"_s);
    connect(choose, &QPushButton::clicked, this, [this] { runDetached(m_controller.pickDestination()); });
    m_destination = new FolderRow(u"destination"_s, u"Destination folder"_s, choose);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_destination);
    column->addWidget(buildBackupRow());
    return new SectionCard(Glyph::folder, u"Destination"_s, content);
}

// Builds both states of the backup at once, the add button and the row for a folder already set;
// showBackup shows one of them and hides the other. Adding and changing end in the same pickBackup
// call.
QWidget *HomeView::buildBackupRow()
{
    m_addBackup = makeButton(ButtonKind::outlined, u"Add a backup folder"_s, Glyph::add);
    m_addBackup->setObjectName(u"addBackupButton"_s);
    m_addBackup->setAccessibleDescription(u"Also copies every file to a second folder, verified like the first"_s);
    connect(m_addBackup, &QPushButton::clicked, this, [this] { runDetached(m_controller.pickBackup()); });

    auto *change = makeButton(ButtonKind::outlined, u"Change\u2026"_s, Glyph::folderOpen);
    change->setObjectName(u"changeBackupButton"_s);
    change->setAccessibleName(u"Change backup folder"_s);
    connect(change, &QPushButton::clicked, this, [this] { runDetached(m_controller.pickBackup()); });
    m_removeBackup = makeIconButton(Glyph::close, u"Stop copying to a backup folder"_s);
    m_removeBackup->setObjectName(u"removeBackupButton"_s);
    connect(m_removeBackup, &QToolButton::clicked, this, [this] { runDetached(m_controller.turnOffBackup()); });
    m_alsoCopyToRow = new FolderRow(u"backup"_s, u"Backup folder"_s, change);
    m_alsoCopyToRow->addControl(m_removeBackup);

    m_alsoCopyTo = new QWidget;
    m_alsoCopyTo->setObjectName(u"backupRow"_s);
    auto *column = new QVBoxLayout(m_alsoCopyTo);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(styledLabel(TextStyle::titleSmall, u"Also copy to"_s));
    column->addWidget(m_alsoCopyToRow);

    auto *both = new QWidget;
    auto *layout = new QVBoxLayout(both);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_addBackup, 0, Qt::AlignLeft);
    layout->addWidget(m_alsoCopyTo);
    return both;
}

void HomeView::showBackup()
{
    const AppSettings &settings = m_controller.settings();
    const bool on = settings.hasBackup();
    // The focus follows the control that takes the place of the one pressed, so the keyboard is not left nowhere.
    const bool added = on && m_addBackup->hasFocus();
    const bool removed = !on && m_removeBackup->hasFocus();
    m_addBackup->setVisible(!on);
    m_alsoCopyTo->setVisible(on);
    // The folder is announced as still to be made only when nothing is wrong with it; a problem is
    // reported beside Start. The backup is read only when one is set, as the test of on comes
    // first.
    const bool missing = on && m_controller.folderNotMadeYet(*settings.backup()) && !m_controller.backupProblem();
    m_alsoCopyToRow->setFolder(on ? settings.backup() : std::nullopt, QString(), missing,
                           on ? m_controller.backupFree() : std::nullopt);
    if (added)
        m_alsoCopyToRow->pick()->setFocus(Qt::OtherFocusReason);
    if (removed)
        m_addBackup->setFocus(Qt::OtherFocusReason);
}

// Builds the folder layout box and three switches. Each handler takes the controller's current
// settings and passes copyWith just the field it changes. The stored values come back to the
// controls in refresh().
QWidget *HomeView::buildOptionsCard()
{
    m_layout = new DropDown;
    m_layout->setObjectName(u"layoutBox"_s);
    m_layout->setAccessibleName(u"Folder layout"_s);
    m_layout->setAccessibleDescription(u"How the copied files are sorted into sub-folders"_s);
    // The position in FolderLayout::values() serves as the item's index when the user chooses,
    // while refresh() selects the item by the number of the layout's value. The two must therefore
    // agree: the value numbered 2 has to be third in the list.
    for (const auto layout : FolderLayout::values())
        m_layout->addItem(FolderLayout(layout.value()).label());
    // activated fires only for the user's choice, never for refresh() setting the current item.
    connect(m_layout, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(FolderLayout::values().size()))
            return;
        const FolderLayout layout(FolderLayout::values()[static_cast<std::size_t>(index)].value());
        runDetached(m_controller.updateSettings(m_controller.settings().copyWith({.layout = layout})));
    });

    m_copyOnly = new SwitchTile(u"Copy only (keep originals on device)"_s);
    m_copyOnly->toggle()->setObjectName(u"copyOnlySwitch"_s);
    connect(m_copyOnly->toggle(), &ToggleSwitch::toggleRequested, this, [this](bool on) {
        runDetached(m_controller.updateSettings(m_controller.settings().copyWith({.copyOnly = on})));
    });

    m_convertHeic = new SwitchTile(u"Convert HEIC to JPG"_s);
    m_convertHeic->toggle()->setObjectName(u"heicSwitch"_s);
    connect(m_convertHeic->toggle(), &ToggleSwitch::toggleRequested, this, [this](bool on) {
        runDetached(m_controller.updateSettings(m_controller.settings().copyWith({.convertHeicToJpg = on})));
    });

    m_verifyAll = new SwitchTile(u"Verify every file"_s);
    m_verifyAll->toggle()->setObjectName(u"verifyAllSwitch"_s);
    connect(m_verifyAll->toggle(), &ToggleSwitch::toggleRequested, this, [this](bool on) {
        runDetached(m_controller.updateSettings(m_controller.settings().copyWith({.verifyAll = on})));
    });

    auto *options = new QWidget;
    auto *layout = new QVBoxLayout(options);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(row({styledLabel(TextStyle::bodyLarge, u"Folder layout"_s), m_layout}, 0));
    layout->addWidget(m_copyOnly);
    layout->addWidget(m_convertHeic);
    layout->addWidget(m_verifyAll);
    return new SectionCard(Glyph::tune, u"Options"_s, options);
}

QWidget *HomeView::buildSettingsNote()
{
    const ThemeColors &colors = AppTheme::current().colors;
    auto *icon = new GlyphLabel(Glyph::warningAmber, 20, colors.warning);
    icon->setAccessibleName(u"Problem"_s);
    m_settingsNoteText = styledLabel(TextStyle::bodyMedium);
    m_settingsNoteText->setObjectName(u"settingsNote"_s);
    m_settingsNoteText->setWordWrap(true);
    // The path is shown as written, never read as markup.
    m_settingsNoteText->setTextFormat(Qt::PlainText);
    m_settingsNote = row({icon, m_settingsNoteText}, 1);
    m_settingsNote->setVisible(false);
    return m_settingsNote;
}

// Joins the problem with what it means for the user. Two cases are told apart: the settings could
// not be read, so first-run values are in use, or they are in use but changes to them will not
// last.
void HomeView::showSettingsNote()
{
    const std::optional<QString> &problem = m_controller.settingsProblem();
    m_settingsNote->setVisible(problem.has_value());
    if (!problem)
        return;
    const QString consequence = m_controller.settingsUnread()
        ? u"The first-run settings are in use, and what you change here will not be kept."_s
        : u"What you change here applies until Tarvane closes, and will not be kept."_s;
    m_settingsNoteText->setText(*problem + u". "_s + consequence);
}

// Brings every part of the screen into line with the controller. It keeps no history of its own
// except for the focus, so it can be called at any time and as often as needed once the
// constructor has built the widgets. The order of the steps counts: several of them read or
// override what an earlier one set.
void HomeView::refresh()
{
    const ThemeColors &colors = AppTheme::current().colors;
    const DeviceStatus status = m_controller.deviceStatus();
    const bool ready = status == DeviceStatus::ready;
    const bool searching = status == DeviceStatus::searching;

    m_statusIcon->setGlyph(ready ? Glyph::checkCircle : Glyph::infoOutline);
    m_statusIcon->setColor(ready ? colors.success : colors.onSurfaceVariant);
    m_statusText->setText(deviceText(status, m_controller.device(), m_controller.deviceError(), m_controller.holder()));
    const auto &summary = m_controller.summary();
    const DeviceWatch::ListingProgress &listing = m_controller.listing();
    // A listing in progress on a ready phone takes the line over from the summary, so progress is
    // shown even when an earlier summary exists. With neither, the line is hidden and its text
    // emptied.
    m_mediaLine->setVisible(summary.has_value() || (ready && listing.running));
    if (ready && listing.running)
        m_mediaLine->setText(listingLine(m_controller.device(), listing.items, listing.foldersListed, listing.foldersFound));
    else
        m_mediaLine->setText(summary ? mediaLine(*summary, {.counting = m_controller.countingNewFiles(),
                                                            .count = m_controller.newFiles(),
                                                            .alreadyThere = m_controller.filesAlreadyThere().value_or(0)})
                                     : QString());
    m_spinner->setVisible(searching || (ready && listing.running));
    showDeviceChoice();
    // Read before the button is turned off, because disabling it makes Qt move the focus away and
    // the fact would be lost.
    const bool refreshHadFocus = m_refresh->hasFocus();
    m_refresh->setEnabled(!searching);
    // Qt hands the focus of a control turned off to the next one, which then holds it for no one.
    if (refreshHadFocus && searching)
        m_focusHeldFor = window()->focusWidget();
    // Comes after the spinner and Refresh have been set from the search alone, since a release in
    // progress overrides both.
    showRelease();

    const AppSettings &settings = m_controller.settings();
    // A folder that cannot be made (its drive is not there, say) is not promised: the reason beside Start says why.
    const bool missing = settings.hasDestination() && m_controller.folderNotMadeYet(*settings.destination())
        && !m_controller.destinationProblem();
    m_destination->setFolder(settings.destination(), u"(not set)"_s, missing, m_controller.destinationFree());
    showBackup();
    m_statusText->setAccessibleName(m_statusText->text());
    m_layout->setCurrentIndex(static_cast<int>(settings.layout().value()));
    m_copyOnly->setValue(settings.copyOnly(), settings.copyOnly() ? u"Nothing is deleted from the device"_s
                                                                  : u"Originals are deleted after a verified copy"_s);
    m_convertHeic->setValue(settings.convertHeicToJpg(), u"HEIC files are kept; a JPG copy is added beside each"_s);
    // Only copy-only runs ever skip a file unread: a move reads each original before deleting it. The note says what
    // the switch does when on, whichever way it is set.
    QString verifyNote = u"Reads every file from the iPhone and checks it against the copy, even when the folder "
                         u"already has one with the same name, size and date."_s;
    if (!settings.verifyAll() && !settings.copyOnly())
        verifyNote = u"A move reads every file before deleting its original"_s;
    m_verifyAll->setValue(settings.verifyAll(), verifyNote);

    m_start->setText(settings.copyOnly() ? u"Start copy"_s : u"Start move"_s);
    // The test of m_checking keeps Start off while askToStart waits for the controller's check,
    // whatever canStart says.
    m_start->setEnabled(m_controller.canStart() && !m_checking);
    // A default for when there is nothing to say beside Start. showStartNote replaces it with the
    // note, so it must be set before that call.
    m_start->setAccessibleDescription(settings.copyOnly() ? u"Copies the photos and videos; originals stay on the device"_s
                                                          : u"Moves the photos and videos; originals are deleted after a verified copy"_s);
    showSettingsNote();
    showSummaries();
    // The pictures come before the start note, because that note also fills the empty-state text
    // according to whether they are hidden. The focus is placed last, when every control has its
    // final visibility and enabled state.
    showPictures();
    showStartNote();
    followDeviceWatch();
    placeFocus(false);
}

// Picks the control for the next step, in order: choose a destination, work in the pictures,
// search again for a phone, start. The last resort is Refresh even when it is turned off, so the
// result is not always able to take the focus; placeFocus checks that.
QWidget *HomeView::firstThingToDo() const
{
    if (!m_controller.settings().hasDestination())
        return m_destination->pick();
    if (!m_pictures->isHidden())
        return m_grid;
    if (m_controller.deviceStatus() != DeviceStatus::ready && m_refresh->isEnabled())
        return m_refresh;
    return m_start->isEnabled() ? static_cast<QWidget *>(m_start) : m_refresh;
}

// Moves the focus to firstThingToDo() without taking it from a user who has gone elsewhere. With
// always set, as on showing the screen, it moves regardless. Otherwise the target must have
// changed, or the focus must be merely held, and its present place must be free to leave.
void HomeView::placeFocus(bool always)
{
    QWidget *target = firstThingToDo();
    const bool changed = target != m_focusTarget;
    QWidget *was = m_focusTarget;
    // Remembered even if the target cannot take the focus yet. On a later call it then no longer
    // counts as changed, and m_focusHeldFor is what still lets the focus move. For example,
    // pressing Refresh turns it off and Qt passes the focus on; when the search ends without a
    // phone, the focus goes back from that holder to Refresh.
    m_focusTarget = target;
    if (!isVisible() || !target->isVisibleTo(this) || !target->isEnabled()) {
        // Until it can take the focus (a search still running), the control Qt gave it to holds it for no one.
        if (always)
            m_focusHeldFor = window()->focusWidget();
        return;
    }
    // The focus moves on with what needs doing, unless the user took it somewhere of their own.
    QWidget *focus = window()->focusWidget();
    const bool held = focus && focus == m_focusHeldFor;
    // The focus may be moved when nothing has it, when its widget is out of sight or outside this
    // screen, when it is still on the previous target or on Refresh, or when it is only held. A
    // control the user went to matches none of these and keeps it.
    const bool free = !focus || !focus->isVisible() || !isAncestorOf(focus) || focus == was || focus == m_refresh || held;
    if (always || ((changed || held) && free)) {
        target->setFocus(Qt::OtherFocusReason);
        m_focusHeldFor = nullptr;
    }
}

// Runs the device timer unless hot-plug events come from udev. It is called on every refresh, so
// the timer follows a change of source.
void HomeView::followDeviceWatch()
{
    // A running timer is left alone, because QTimer::start begins the interval anew: refreshes
    // that come more often than the interval would otherwise keep it from ever firing.
    const auto run = [](QTimer &timer, bool on) {
        if (!on)
            timer.stop();
        else if (!timer.isActive())
            timer.start();
    };
    run(m_devicePoll, m_controller.hotplugSource() != HotplugSource::udev);
}

bool HomeView::inView() const
{
    return isVisible() && !m_dialog;
}

void HomeView::showEvent(QShowEvent *event)
{
    ScreenScaffold::showEvent(event);
    m_controller.setHomeScreenShown(true);
    // After Qt's own choice of the first control in the tab order: the screen knows what comes first.
    QTimer::singleShot(0, this, [this] { placeFocus(true); });
}

void HomeView::hideEvent(QHideEvent *event)
{
    ScreenScaffold::hideEvent(event);
    m_controller.setHomeScreenShown(false);
}

// Shows the release controls while the phone is busy, and during a release also overrides the
// spinner and Refresh. It must therefore run after refresh() has set those two.
void HomeView::showRelease()
{
    const bool busy = m_controller.deviceStatus() == DeviceStatus::busy;
    const auto &holder = m_controller.holder();
    const bool releasing = m_controller.releasing();
    m_release->parentWidget()->setVisible(busy);
    // A release is offered only when the holder is known and is a file manager. The holder is
    // tested before its kind is read, since it may be absent.
    m_release->setVisible(busy && holder && holder->kind() == HolderKind::fileManager);
    m_release->setEnabled(!releasing);
    const std::optional<QString> &failure = m_controller.releaseError();
    m_releaseNote->setVisible(busy && failure.has_value());
    m_releaseNote->setText(failure ? u"Could not release it: "_s + *failure : QString());
    // Releasing is searching too: the spinner turns and Refresh waits.
    if (releasing) {
        m_spinner->setVisible(true);
        m_refresh->setEnabled(false);
    }
}

// Offers the list from two phones up and keeps the current one selected. With one or none the box
// is filled just the same, but hidden.
void HomeView::showDeviceChoice()
{
    const auto &devices = m_controller.appleDevices();
    m_devices->setVisible(devices.size() > 1);
    const QStringList names = deviceChoiceNames(devices);
    // Stays -1 when no device is current or it is not in the list; a combo box given -1 shows no
    // item as selected.
    int current = -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (m_controller.device() && devices[i].id() == m_controller.device()->id())
            current = static_cast<int>(i);
    }
    // Rebuilt only when the phones change, so an open list is not pulled from under the user.
    QStringList shown;
    // What the box holds is read back from the box itself, so there is no second copy of the names
    // to keep in step.
    for (int i = 0; i < m_devices->count(); ++i)
        shown << m_devices->itemText(i);
    if (shown != names) {
        m_devices->clear();
        m_devices->addItems(names);
    }
    // Needed after a rebuild, as clear() drops the selection, and also when only the current phone
    // has changed. It does not send activated, so chooseDevice is not called from here.
    m_devices->setCurrentIndex(current);
}

// Says beside Start why it cannot go ahead, or what to choose first. Reasons come before
// everything else, then nothing new to copy, then nothing chosen. The warning icon goes with
// reasons only; the other two notes are hints in the subdued colour.
void HomeView::showStartNote()
{
    const ThemeColors &colors = AppTheme::current().colors;
    const AppSettings &settings = m_controller.settings();
    const QStringList reasons = startReasons({.status = m_controller.deviceStatus(),
                                              .hasDestination = settings.hasDestination(),
                                              .destinationProblem = m_controller.destinationProblem(),
                                              .backupProblem = m_controller.backupProblem(),
                                              .listing = m_controller.listing().running});
    const bool ready = m_controller.deviceStatus() == DeviceStatus::ready;
    const bool problem = !reasons.isEmpty();
    // With no reasons the joined text is empty, and unless one of the hints below fills it, the
    // note is hidden.
    QString note = reasons.join(u' ');
    if (!problem && ready && m_controller.nothingNew())
        note = u"Nothing new to copy: every file is in the folder already."_s;
    else if (!problem && ready && m_controller.nothingChosen()) {
        // Nothing is new after an import (a move still has originals to delete): Select new would choose nothing.
        const GroupChoice &choice = m_controller.choice();
        // Starts out true when it is not known which groups are there already, as some may be new,
        // and the loop is then skipped. Otherwise the loop stops at the first group that is not
        // there. With three groups all there it ends false, and the text points to Select all.
        bool anyNew = !choice.thereKnown();
        for (std::size_t unit = 0; !anyNew && unit < choice.size(); ++unit)
            anyNew = !choice.isThere(unit);
        note = anyNew ? u"Choose what to transfer: click the pictures, or Select new."_s
                      : u"Choose what to transfer: click the pictures, or Select all."_s;
    }
    m_startNote->setText(note);
    m_startNote->setVisible(!note.isEmpty());
    m_startNoteIcon->setVisible(problem);
    setForeground(m_startNote, problem ? colors.onSurface : colors.onSurfaceVariant);
    m_startNoteIcon->setAccessibleName(problem ? u"Problem"_s : QString());
    // Replaces the description refresh() set earlier, so a screen reader gives the reason or hint
    // along with the button.
    if (!note.isEmpty())
        m_start->setAccessibleDescription(note);
    // Passes on the reasons already worked out, so the two texts agree.
    showEmptySteps(reasons);
}

// Has the controller check once more, then opens the confirmation if that went well. A second
// press is ignored while a check is running or the dialog is open.
void HomeView::askToStart()
{
    if (m_dialog || m_checking)
        return;
    // What may have changed since the screen last looked (a drive pulled out, a disk filled) is known before asking.
    m_checking = true;
    // Run with m_checking already set, so that Start is turned off for the length of the check.
    refresh();
    // The lambda captures nothing and takes the view as a parameter on purpose. A coroutine copies
    // its parameters into its own frame, whereas captures stay in the lambda object, which is gone
    // at the end of this statement while the coroutine may still be waiting.
    runDetached([](HomeView *view) -> QCoro::Task<> {
        // The screen may be destroyed during the wait. The QPointer turns null in that case, and
        // the test after co_await ends the coroutine before any member is touched.
        const QPointer<HomeView> alive(view);
        const bool go = co_await view->m_controller.checkBeforeStart();
        if (!alive)
            co_return;
        // Cleared before the refresh, which could not turn Start on again otherwise, and whether
        // or not the check succeeded.
        alive->m_checking = false;
        alive->refresh();
        // The phase is read again after the wait, so no confirmation opens over a transfer that is
        // no longer idle.
        if (go && alive->m_controller.state().phase() == TransferPhase::idle)
            alive->openConfirmation();
    }(this));
}

// Gathers the numbers for the confirmation and opens it. The summary of the whole phone is the
// starting point, with 0 files if there is none; when there are groups to choose from, their
// totals replace it.
void HomeView::openConfirmation()
{
    if (m_dialog)
        return;
    const auto &summary = m_controller.summary();
    ConfirmCounts counts{.files = summary ? summary->files() : 0,
                         .newFiles = m_controller.newFiles(),
                         .alreadyThere = m_controller.filesAlreadyThere().value_or(0)};
    const GroupChoice &choice = m_controller.choice();
    if (choice.size() > 0) {
        // The run takes the chosen groups only: what is said of the files already there is said of theirs.
        const GroupChoice::Totals &totals = choice.totals();
        // Counts files, not groups, for a group may hold several. If 10 files are chosen and one
        // chosen group of 4 files is there already, alreadyThere becomes 4 and newFiles 6.
        std::int64_t thereFiles = 0;
        for (std::size_t unit = 0; choice.thereKnown() && unit < choice.size(); ++unit) {
            if (choice.isChosen(unit) && choice.isThere(unit)) {
                const MediaUnit &group = choice.units()[unit];
                thereFiles += static_cast<std::int64_t>(group.fileCount());
            }
        }
        counts.files = totals.files;
        // Without knowledge of what is there, the loop has not run and thereFiles is 0. The number
        // of new files is then left unset, so that it is not given as the full total.
        counts.newFiles = choice.thereKnown() ? std::optional(totals.files - thereFiles) : std::nullopt;
        counts.alreadyThere = thereFiles;
        counts.chosen = ConfirmCounts::Groups{.groups = totals.groups,
                                              .newGroups = totals.newGroups,
                                              .marksKnown = choice.thereKnown(),
                                              .files = totals.files,
                                              .bytes = totals.bytes};
    }
    m_dialog = new ConfirmDialog(m_controller.settings(), counts, this);
    // The dialog is a child of the screen, but it is deleted as soon as it closes and does not
    // wait for the screen to go.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Covers the whole window, not just this screen, and is removed when the dialog finishes,
    // whatever the result.
    auto *scrim = new Scrim(window());
    connect(m_dialog, &QDialog::finished, scrim, &QObject::deleteLater);
    // Only the confirm button accepts; Cancel, Escape and closing the window all reject.
    connect(m_dialog, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted)
            runDetached(m_controller.startTransfer());
    });
    // Returns at once, leaving the event loop to run; the answer arrives through finished, so both
    // connections have to be made before this.
    m_dialog->open();
}

} // namespace tarvane::app
