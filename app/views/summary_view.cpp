/*
 * Shows how a finished transfer went and opens what it wrote. The constructor builds the widgets
 * once and wires the buttons; refresh then rewrites texts and visibility from the controller's
 * state, so it has to be called again when that state changes. Pictures are asked for along two
 * paths, when the list shows other lines and when the screen appears, and both end in
 * wantPictures. Each attempt to open a folder, log or file goes through open, which keeps one
 * shared problem line up to date.
 */
#include "app/views/summary_view.h"

#include "app/controllers/transfer_controller.h"
#include "app/models/device_error_text.h"
#include "app/models/run_path_lines.h"
#include "app/models/transfer_ending.h"
#include "app/services/preview_cache.h"
#include "app/views/detached_call.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/counter_row.h"
#include "app/views/elements/flow_layout.h"
#include "app/views/elements/group_list_card.h"
#include "app/views/elements/scroll_column.h"
#include "app/views/elements/section_card.h"
#include "app/views/elements/styled_label.h"
#include "app/views/progress_text.h"
#include "app/views/same_drive_note.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

const QString kPhoneConverted = u"Your iPhone converted photos while sending them. On the iPhone, set Settings > Photos > "
                                u"Transfer to Mac or PC to Keep Originals, then transfer again."_s;

// Plain text matters because paths, file names and device messages go into these labels: left to
// guess, QLabel could take a name with angle brackets for markup and swallow part of it.
QLabel *wrappedLine()
{
    QLabel *label = styledLabel(TextStyle::bodyMedium);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The widgets start without a parent and get their owner when they are added to the layouts below.
// m_card and m_scroll are missing from this list because they wrap content that has to be built
// first.
SummaryView::SummaryView(TransferController &controller, QWidget *parent)
    : ScreenScaffold(parent)
    , m_controller(controller)
    , m_counters(new CounterRow)
    , m_files(wrappedLine())
    , m_sameDrive(wrappedLine())
    , m_duration(wrappedLine())
    , m_notTransferred(wrappedLine())
    , m_unreadable(wrappedLine())
    , m_originals(wrappedLine())
    , m_message(wrappedLine())
    , m_phoneConverted(wrappedLine())
    , m_logPath(wrappedLine())
    , m_manifestPath(wrappedLine())
    , m_log(new GroupListCard)
    , m_openProblem(wrappedLine())
    , m_openFolder(makeButton(ButtonKind::outlined, u"Open folder"_s, Glyph::folderOpen))
    , m_openBackup(makeButton(ButtonKind::outlined, u"Open backup folder"_s, Glyph::folderOpen))
    , m_openLog(makeButton(ButtonKind::outlined, u"Open log"_s, Glyph::description))
    , m_done(makeButton(ButtonKind::filled, u"Done"_s))
{
    // The path can be selected and copied with the keyboard or a right click.
    m_logPath->setObjectName(u"logPath"_s);
    m_logPath->setProperty("selectable", true);
    m_logPath->setIndent(0); // its focus ring's border would otherwise indent it past the lines above
    m_logPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_logPath->setCursor(Qt::IBeamCursor);
    // Has to follow the interaction flags, which set a focus policy of their own that leaves out
    // the Tab key.
    m_logPath->setFocusPolicy(Qt::StrongFocus);
    // Replaces QLabel's built-in menu. The signal gives the position in the label's own
    // coordinates, hence the mapping to the screen before the menu opens.
    m_logPath->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_logPath, &QLabel::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = logPathMenu();
        // Every right click builds a new menu owned by this view; without this they would pile up
        // for as long as the view lives. popup returns at once, so the menu cannot be a local
        // object either.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_logPath->mapToGlobal(at));
    });
    // The checksum list's path can be selected and copied too.
    m_manifestPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_manifestPath->setCursor(Qt::IBeamCursor);
    m_manifestPath->setProperty("selectable", true);
    m_manifestPath->setIndent(0);
    m_unreadable->setObjectName(u"unreadable"_s);
    m_notTransferred->setObjectName(u"notTransferred"_s);

    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    lines->addWidget(m_files);
    m_sameDrive->setObjectName(u"sameDrive"_s);
    setForeground(m_sameDrive, AppTheme::current().colors.warning);
    // Stays hidden until the lookup started in refresh finds both folders on one drive.
    m_sameDrive->hide();
    lines->addWidget(m_sameDrive);
    lines->addWidget(m_counters);
    lines->addWidget(m_duration);
    lines->addWidget(m_originals);
    lines->addWidget(m_notTransferred);
    lines->addWidget(m_unreadable);
    lines->addWidget(m_message);
    m_phoneConverted->setObjectName(u"phoneConverted"_s);
    lines->addWidget(m_phoneConverted);
    lines->addWidget(m_logPath);
    lines->addWidget(m_manifestPath);
    m_card = new SectionCard(Glyph::infoOutline, QString(), content);

    // The card and the log scroll together when the window cannot show the card whole; the log keeps a few lines.
    auto *column = new QWidget;
    column->setObjectName(u"ScreenBody"_s);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    columnLayout->addWidget(m_card);
    // The stretch gives the log the height the card leaves over.
    columnLayout->addWidget(m_log, 1);
    m_scroll = scrollingColumn(column);
    body()->addWidget(m_scroll, 1);
    m_openProblem->setObjectName(u"openProblem"_s);
    m_openProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setForeground(m_openProblem, AppTheme::current().colors.error);
    m_openProblem->hide();
    // Added below the scroll area, not inside it, so a failed opening is seen wherever the column
    // is scrolled to.
    body()->addWidget(m_openProblem);

    m_openFolder->setObjectName(u"openFolderButton"_s);
    m_openFolder->setAccessibleDescription(u"Shows the destination folder in the file manager"_s);
    m_openBackup->setObjectName(u"openBackupButton"_s);
    m_openBackup->setAccessibleDescription(u"Shows the backup folder in the file manager"_s);
    m_openLog->setObjectName(u"openLogButton"_s);
    m_openLog->setAccessibleDescription(u"Opens the transfer log"_s);
    m_done->setAccessibleDescription(u"Back to the start screen"_s);
    // The buttons that open what the run wrote wrap onto a second line in a narrow window; Done keeps its place.
    auto *opens = new QWidget;
    auto *openLayout = new FlowLayout(8, 8, opens);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->addWidget(m_openFolder);
    openLayout->addWidget(m_openBackup);
    openLayout->addWidget(m_openLog);
    bottomBar()->addWidget(opens, 1);
    bottomBar()->addWidget(m_done, 0, Qt::AlignBottom);
    // The folder is worked out at the click, not when the button is wired, because the view is
    // built once and the state changes from run to run.
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> folder = destinationFolder())
            open(*folder, u"the folder"_s);
    });
    connect(m_openBackup, &QPushButton::clicked, this, [this] {
        if (const auto &folder = m_controller.state().backupPath())
            open(*folder, u"the backup folder"_s);
    });
    connect(m_openLog, &QPushButton::clicked, this, [this] {
        if (const auto &path = m_controller.state().logPath())
            open(*path, u"the log"_s);
    });
    // The model gets a pointer to the controller's previews, so the controller has to outlive this
    // view.
    m_log->model()->setPreviews(&m_controller.previews());
    connect(m_log, &GroupListCard::linesShown, this, &SummaryView::wantPictures);
    connect(m_log, &GroupListCard::openRequested, this, [this](const QString &path) { open(path, u"the file"_s); });
    connect(m_done, &QPushButton::clicked, this, [this] {
        // refresh leaves this line alone, so apart from a later successful opening this is the
        // only place that clears it.
        m_openProblem->hide(); // the next run's summary starts without this one's problem
        runDetached(m_controller.finishTransfer());
    });

    // Comes last because it writes to widgets created throughout the constructor, m_card among
    // them.
    refresh();
}

// Folders and files take the same route. Both placeholders of the message are filled by one arg
// call, so a path that itself contains "%1" comes out as written.
void SummaryView::open(const QString &path, const QString &what)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        m_openProblem->hide();
        return;
    }
    // Without a file manager or a program for the file, the desktop opens nothing and says nothing.
    m_openProblem->setText(u"Could not open %1: this computer has no program set up to open it. It is at %2"_s.arg(what, path));
    m_openProblem->show();
}

void SummaryView::showEvent(QShowEvent *event)
{
    // Requests made while the screen was hidden were dropped by wantPictures, not kept for later,
    // so the lines now on screen are asked for again here.
    ScreenScaffold::showEvent(event);
    wantPictures(m_log->keysOnScreen());
}

void SummaryView::wantPictures(const QStringList &keys)
{
    // Hidden, the home screen's tiles are the ones wanted; during a run the device belongs to the run.
    if (isVisible() && m_controller.state().phase().isEnd())
        m_controller.previews().want(keys);
}

// A log at /photos/run.log gives /photos, without a look at the disk. Only the folder from the
// settings is checked for existence, and with neither at hand the empty result hides Open folder.
std::optional<QString> SummaryView::destinationFolder() const
{
    // The log is written at the top of the destination, so its folder is the destination of this run
    // even when the settings have changed since.
    if (const auto &path = m_controller.state().logPath())
        return QFileInfo(*path).absolutePath();
    const std::optional<QString> &destination = m_controller.settings().destination();
    if (destination && QFileInfo(*destination).isDir())
        return destination;
    return std::nullopt;
}

QMenu *SummaryView::logPathMenu()
{
    auto *menu = new QMenu(this);
    // Copied into the menu's action, which runs after this function has returned; the action keeps
    // the path the menu was opened for.
    const QString path = m_controller.state().logPath().value_or(QString());
    QAction *copy = menu->addAction(u"Copy"_s, this, [this, path] {
        // The selection when there is one, else the whole path.
        QGuiApplication::clipboard()->setText(m_logPath->hasSelectedText() ? m_logPath->selectedText() : path);
    });
    copy->setObjectName(u"copyAction"_s);
    QAction *selectAll = menu->addAction(u"Select all"_s, this, [this] {
        // Selects the text as shown, which can be shorter than the path when refresh names the log
        // without its folder. Copy without a selection still gives the full path.
        m_logPath->setSelection(0, static_cast<int>(m_logPath->text().size()));
    });
    selectAll->setObjectName(u"selectAllAction"_s);
    menu->addSeparator();
    // Goes through the button, so the menu entry opens the log and reports a failure exactly as
    // the button does.
    QAction *open = menu->addAction(u"Open log"_s, m_openLog, &QPushButton::click);
    open->setObjectName(u"openLogAction"_s);
    return menu;
}

// Sets every line anew, including those that are hidden, so no text of an earlier run is left
// behind. Calling it repeatedly for the same state is fine.
void SummaryView::refresh()
{
    const TransferState &state = m_controller.state();
    const TransferEnding ending = endingOf(state);
    const QString title = headingOf(ending);
    setTitle(title);
    m_card->setTitle(title);
    const ThemeColors &colors = AppTheme::current().colors;
    // Three endings are told apart by glyph but only two by colour: a complete run and one that
    // ended in some other way share the primary colour, and only problems get the warning colour.
    m_card->setGlyph(ending == TransferEnding::complete       ? Glyph::taskAlt
                     : ending == TransferEnding::withProblems ? Glyph::warningAmber
                                                              : Glyph::infoOutline);
    m_card->setGlyphColor(ending == TransferEnding::withProblems ? colors.warning : colors.primary);

    m_counters->setState(state);
    m_files->setVisible(app::reachedFiles(state));
    // Set even while the line is hidden, because the text is read back further down to decide how
    // the log path is written.
    m_files->setText(app::filesLine(state));
    // A missing path is passed as an empty string, which hides the note without a lookup. An
    // unchanged pair of folders returns early, so refreshing often costs no further lookups.
    showWhenOnSameDrive(m_sameDrive, state.destinationPath().value_or(QString()), state.backupPath().value_or(QString()));
    m_duration->setText(app::durationLine(m_controller.rate(), state));
    const QString notTransferred = app::notTransferredLine(state);
    m_notTransferred->setVisible(!notTransferred.isEmpty());
    m_notTransferred->setText(notTransferred);
    const QStringList unreadable = app::unreadableLines(state);
    m_unreadable->setVisible(!unreadable.isEmpty());
    // One label holds all the lines, so they are joined with line breaks; an empty list hides it.
    m_unreadable->setText(unreadable.join(u'\n'));
    // For a move with 12 originals deleted and 3 kept this reads "12 originals deleted from the
    // device, 3 kept."
    QString originals = state.copyOnly() ? u"Copy-only mode: all originals were kept on the device."_s
                                         : QString::number(state.deletedFromDevice()) + u" originals deleted from the device, "_s
                                               + QString::number(state.keptOnDevice()) + u" kept."_s;
    // The added sentence starts with a space because it follows the full stop above; at zero
    // nothing is added.
    if (state.notConverted() == 1)
        originals += u" 1 HEIC file could not be converted."_s;
    else if (state.notConverted() > 1)
        originals += u" %1 HEIC files could not be converted."_s.arg(state.notConverted());
    m_originals->setText(originals);
    m_message->setVisible(state.message().has_value());
    m_message->setText(plainDeviceErrors(state.message().value_or(QString())));
    m_phoneConverted->setVisible(state.phoneConverted());
    m_phoneConverted->setText(state.phoneConverted() ? kPhoneConverted : QString());
    // The destination's path is written once: where the files line names it, the log and checksums go by name.
    const QString files = m_files->text();
    // Asks reachedFiles again instead of the label's isVisible, which is false for every label
    // while the screen itself is hidden. The text has to contain the destination, otherwise the
    // folder would be left out of the log line without standing anywhere else.
    const bool named = app::reachedFiles(state) && state.destinationPath() && files.contains(*state.destinationPath());
    const RunPathLines paths = runPathLines(state.logPath(), state.manifestPath(), named ? state.destinationPath() : std::nullopt);
    m_logPath->setVisible(state.logPath().has_value());
    m_logPath->setText(paths.log);
    m_manifestPath->setVisible(state.manifestPath().has_value());
    m_manifestPath->setText(paths.checksums);
    m_log->setLog(state.log());
    m_openLog->setVisible(state.logPath().has_value());
    // Unlike the two buttons around it, this one can show without a path from the run, since
    // destinationFolder falls back to the settings.
    m_openFolder->setVisible(destinationFolder().has_value());
    m_openBackup->setVisible(state.backupPath().has_value());
}

} // namespace tarvane::app
