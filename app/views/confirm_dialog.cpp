/*
 * Builds and sizes the question asked before a run. The helpers at the top each return one part of
 * the message, worded from the settings and the counts. The constructor joins those parts once,
 * into a plain text and into a second version for the label that has break points in the paths, so
 * a dialog keeps the wording of the settings it was built with. Sizing is kept apart in
 * fitToText(), which sets fixed sizes from the current text, style and screen and therefore has to
 * run again whenever one of them, or the same-drive line, changes.
 */
#include "app/views/confirm_dialog.h"

#include "app/models/amount_text.h"
#include "app/models/app_settings.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/styled_label.h"
#include "app/views/elements/wrap_points.h"
#include "app/views/same_drive_note.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {
// Serves as the layout's left and right margin and again in fitToText() to work out the text's
// width, so both have to use the same value.
constexpr int kSideMargin = 24;
constexpr int kPreferredWidth = 520;
constexpr int kNarrowestWidth = 300;
// Room kept free around the dialog on the screen for its frame and the panel.
constexpr int kScreenMargin = 48;

// Puts the optional word between number and noun: files(1) gives "1 file", files(33, "new") gives
// "33 new files".
QString files(std::int64_t count, const QString &what = QString())
{
    const QString word = count == 1 ? u"file"_s : u"files"_s;
    return QString::number(count) + u' ' + (what.isEmpty() ? word : what + u' ' + word);
}

// "12 photos and videos", "1 new photo or video": a live photo is one photo, its movie part of it.
QString photosAndVideos(std::int64_t count, const QString &what = QString())
{
    const QString word = count == 1 ? u"photo or video"_s : u"photos and videos"_s;
    return formatCount(count) + u' ' + (what.isEmpty() ? word : what + u' ' + word);
}

// "Move 12 new photos and videos (31 files, 84.0 MB) to", or "Copy 14 photos and videos, 12 of them new (...) to".
QString chosenHead(const AppSettings &settings, const ConfirmCounts::Groups &chosen)
{
    const QString verb = settings.copyOnly() ? u"Copy "_s : u"Move "_s;
    const QString amount = u" ("_s + formatCount(chosen.files) + (chosen.files == 1 ? u" file, "_s : u" files, "_s)
        + formatBytes(chosen.bytes) + u") to"_s;
    // Without marks newGroups says nothing, so the word "new" is left out rather than claiming
    // that 0 are new.
    if (!chosen.marksKnown)
        return verb + photosAndVideos(chosen.groups) + amount;
    // When all are new, one number is enough. The last form is for a mix, and also for none: "14
    // photos and videos, 0 of them new".
    if (chosen.newGroups == chosen.groups)
        return verb + photosAndVideos(chosen.groups, u"new"_s) + amount;
    return verb + photosAndVideos(chosen.groups) + u", "_s + formatCount(chosen.newGroups) + u" of them new"_s + amount;
}

// "33 new files will be copied to": what happens to the files the folder does not hold yet.
QString headOf(const AppSettings &settings, const ConfirmCounts &counts)
{
    // Chosen groups take precedence over the file counts, because the run takes only those groups.
    if (counts.chosen)
        return chosenHead(settings, *counts.chosen);
    const QString verb = settings.copyOnly() ? u"copied"_s : u"moved"_s;
    const QString will = u" will be "_s;
    // An unset newFiles means "not counted", which differs from 0: the total is named and nothing
    // is said about new files.
    if (!counts.newFiles)
        return files(counts.files) + will + verb + u" to"_s;
    if (*counts.newFiles == 0)
        return u"No new files to copy to"_s;
    return files(*counts.newFiles, u"new"_s) + will + verb + u" to"_s;
}

// What happens to the files the folder holds already; empty when there are none.
QString alreadyThereText(const AppSettings &settings, const ConfirmCounts &counts)
{
    // alreadyThere has a meaning only together with newFiles. counts.chosen is not looked at here,
    // so a caller that sets both gets this sentence below the head for the chosen groups.
    if (!counts.newFiles || counts.alreadyThere <= 0)
        return {};
    const QString are = counts.alreadyThere == 1 ? u" is"_s : u" are"_s;
    // With a backup folder a file counts as there only when both folders hold it.
    const QString head = files(counts.alreadyThere) + (settings.hasBackup() ? u" already in both folders"_s : u" already in the folder"_s);
    // Move mode, 4 files and no backup: "4 files already in the folder will be deleted from the
    // device once each is checked against the copy."
    if (!settings.copyOnly())
        return head + u" will be deleted from the device once "_s + (counts.alreadyThere == 1 ? u"it is"_s : u"each is"_s)
            + u" checked against "_s + (settings.hasBackup() ? u"both copies."_s : u"the copy."_s);
    if (settings.verifyAll())
        return head + are + u" read from the device again and compared."_s;
    return head + are + u" left as they are."_s;
}

} // namespace

// The widgets start without a parent here. setWidget() gives the text to the scroll area, and the
// layout makes the dialog the parent of the others, which then go with it.
ConfirmDialog::ConfirmDialog(const AppSettings &settings, const ConfirmCounts &counts, QWidget *parent)
    : QDialog(parent)
    , m_glyph(settings.copyOnly() ? Glyph::copyAll : Glyph::warningAmber)
    , m_title(styledLabel(TextStyle::titleLarge, settings.copyOnly() ? u"Copy photos?"_s : u"Move photos?"_s))
    , m_text(styledLabel(TextStyle::bodyMedium))
    , m_textArea(new QScrollArea)
    , m_sameDrive(styledLabel(TextStyle::bodyMedium))
    , m_cancel(makeButton(ButtonKind::text, u"Cancel"_s))
    , m_confirm(makeButton(ButtonKind::filled, settings.copyOnly() ? u"Copy"_s : u"Move"_s))
{
    const ThemeColors &colors = AppTheme::current().colors;
    setModal(true);
    setWindowTitle(m_title->text());

    const QString verified = settings.hasBackup() ? u"its copies in both folders have been verified"_s
                                                  : u"its copy has been verified"_s;
    const QString paragraph = settings.copyOnly()
        ? u"Copy-only mode is on: originals stay on the device. Each copy is verified (size and SHA-256)."_s
        : u"Each original is deleted from the device only after "_s + verified + u" (size and SHA-256). "_s
          u"If the device does not allow deletion, files are copied only. "
          u"Deleted photos cannot be brought back to the phone."_s;
    // A destination that is not set leaves the path empty instead of throwing. The backup is
    // dereferenced only behind hasBackup(), which has to mean that backup() holds a value.
    const QString destination = settings.destination().value_or(QString());
    const QString backup = settings.hasBackup() ? *settings.backup() : QString();
    const QString head = headOf(settings, counts) + u'\n';
    const QString also = settings.hasBackup() ? u"\nand "_s : QString();
    const QString there = alreadyThereText(settings, counts);
    const QString tail = (there.isEmpty() ? QString() : u"\n\n"_s + there) + u"\n\n"_s + paragraph;
    // The same pieces in the same order as in the label's text below; a change to one has to be
    // made in the other.
    m_plainText = head + destination + also + backup + tail;
    // Only the paths get break points: a long folder wraps instead of running off the edge.
    m_text->setText(head + withWrapPoints(destination) + also + withWrapPoints(backup) + tail);
    m_text->setWordWrap(true);
    // Folder names are arbitrary text: one that contains something like <b> must show as typed and
    // not be read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Set explicitly so that assistive tools get the message without the break points.
    m_text->setAccessibleName(m_plainText);
    setForeground(m_text, colors.onSurfaceVariant);

    m_textArea->setWidget(m_text);
    // The label follows the width of the scroll area and wraps to it, so a horizontal scroll bar
    // has nothing to do.
    m_textArea->setWidgetResizable(true);
    m_textArea->setFrameShape(QFrame::NoFrame);
    m_textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textArea->setFocusPolicy(Qt::NoFocus);

    auto *icon = new GlyphLabel(m_glyph, 24, colors.primary);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSideMargin, 24, kSideMargin, 20);
    layout->setSpacing(16);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_textArea);
    m_sameDrive->setObjectName(u"sameDrive"_s);
    m_sameDrive->setWordWrap(true);
    m_sameDrive->setTextFormat(Qt::PlainText);
    setForeground(m_sameDrive, colors.warning);
    layout->addWidget(m_sameDrive);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    m_cancel->setAccessibleDescription(u"Closes this question; nothing is copied"_s);
    m_confirm->setAccessibleDescription(m_title->text());
    // Default and focus go to the same button: in a dialog a focused auto-default button takes
    // over Return, so focus on the other one could undo the choice.
    QPushButton *safe = settings.copyOnly() ? m_confirm : m_cancel;
    safe->setDefault(true);
    safe->setFocus();
    fitToText();
    // The line's height is part of what fitToText() measures around the text, so the callback fits
    // the dialog again.
    if (settings.hasBackup())
        showWhenOnSameDrive(m_sameDrive, destination, backup, [this] { fitToText(); });
    else
        m_sameDrive->hide();
}

QString ConfirmDialog::title() const
{
    return m_title->text();
}

void ConfirmDialog::showEvent(QShowEvent *event)
{
    // The style sheet and the screen are known for certain only now.
    fitToText();
    QDialog::showEvent(event);
}

// Works in a fixed order: width, text height at that width, height of everything else, then the
// final heights. Each call overwrites the sizes of the one before, so it can be repeated.
void ConfirmDialog::fitToText()
{
    // Style sheet fonts apply only once a widget is polished; measuring earlier would use the
    // wrong font.
    ensurePolished();
    m_text->ensurePolished();
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    const int owner = parentWidget() ? parentWidget()->window()->width() : kPreferredWidth;
    // An owner 900 wide gives min(852, 520) = 520, one 400 wide gives 352, and one 320 wide gives
    // 272, raised to 300. The inner max keeps the upper bound from falling below the lower one on
    // a tiny screen, for which std::clamp is undefined.
    const int width = std::clamp(std::min(owner - 2 * kSideMargin, kPreferredWidth), kNarrowestWidth,
                                 std::max(kNarrowestWidth, available.width() - kScreenMargin));
    setFixedWidth(width);

    // Everything but the text, measured with an empty text area; the text gets what the screen leaves.
    const int textWidth = width - 2 * kSideMargin;
    const int textHeight = m_text->heightForWidth(textWidth);
    m_textArea->setFixedHeight(0);
    const int chrome = layout()->totalSizeHint().height();
    // With 720 available and 250 taken by the rest, the text may have 720 - 48 - 250 = 422. Three
    // lines stay readable even where the screen leaves less.
    const int room = std::max(m_text->fontMetrics().lineSpacing() * 3, available.height() - kScreenMargin - chrome);
    const bool scrolls = textHeight > room;
    // A text that scrolls loses the scroll bar's width and so needs more lines.
    const int shownTextWidth = scrolls ? textWidth - m_textArea->verticalScrollBar()->sizeHint().width() : textWidth;
    m_textArea->setFixedHeight(scrolls ? room : m_text->heightForWidth(shownTextWidth));
    m_textArea->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Asked anew, since the earlier hint was taken with the text area at height 0.
    setFixedHeight(layout()->totalSizeHint().height());
}

} // namespace tarvane::app
