/*
 * Shows a run in progress and offers two ways to stop it. refresh copies the controller's state
 * into the widgets, while a picture that arrives between refreshes updates only the picture tile.
 * The Cancel button asks the controller to cancel straight away, whereas Escape first opens a
 * StopDialog and cancels only if that is accepted. The view never ends the run itself: it passes
 * on the request and goes on showing what the controller reports.
 */
#include "app/views/transfer_view.h"

#include "app/controllers/transfer_controller.h"
#include "app/models/device_error_text.h"
#include "app/services/preview_cache.h"
#include "app/views/elements/busy_bar.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/counter_row.h"
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/log_list_card.h"
#include "app/views/elements/picture_tile.h"
#include "app/views/elements/progress_panel.h"
#include "app/views/elements/scroll_column.h"
#include "app/views/elements/section_card.h"
#include "app/views/elements/styled_label.h"
#include "app/views/progress_text.h"
#include "app/views/elements/scrim.h"
#include "app/views/stop_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvane::app {

using namespace Qt::StringLiterals;

TransferView::TransferView(TransferController &controller, QWidget *parent)
    : ScreenScaffold(parent)
    , m_controller(controller)
    , m_busy(new BusyBar)
    , m_panel(new ProgressPanel)
    , m_messageRow(new QWidget)
    , m_message(styledLabel(TextStyle::bodyMedium))
    , m_counters(new CounterRow)
    , m_log(new LogListCard(LogListModel::Order::newestFirst))
    , m_cancel(makeButton(ButtonKind::outlined, u"Cancel"_s, Glyph::stop))
{
    // One of the two is shown: the moving bar while the device is listed, then the progress panel.
    auto *progress = new QWidget;
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(m_busy);
    progressLayout->addWidget(m_panel);
    m_card = new SectionCard(Glyph::sync, QString(), progress);

    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    auto *messageLayout = new QHBoxLayout(m_messageRow);
    messageLayout->setContentsMargins(4, 0, 4, 0);
    messageLayout->setSpacing(8);
    messageLayout->addWidget(new GlyphLabel(Glyph::infoOutline, 20, AppTheme::current().colors.onSurfaceVariant), 0,
                             Qt::AlignTop);
    messageLayout->addWidget(m_message, 1);

    auto *column = new QWidget;
    column->setObjectName(u"ScreenBody"_s);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    columnLayout->addWidget(m_card);
    columnLayout->addWidget(m_messageRow);
    columnLayout->addWidget(m_counters);
    columnLayout->addWidget(m_log, 1);
    m_scroll = scrollingColumn(column);
    body()->addWidget(m_scroll, 1);

    bottomBar()->addStretch(1);
    bottomBar()->addWidget(m_cancel);
    // Stays enabled after a press: a second cancel only repeats the request.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_controller.cancel(); });
    m_cancel->setAccessibleDescription(u"Stops the transfer after the current file; files not yet copied stay on the device"_s);
    // A picture the home screen asked for may arrive while its group is being copied.
    connect(&m_controller.previews(), &PreviewCache::arrived, this, [this](const QString &key) {
        // The current group is optional, and an empty one equals no key, so pictures arriving
        // between groups are ignored. So are pictures of other groups, which would otherwise cause
        // needless redraws.
        if (m_controller.state().currentGroup() == key)
            showPicture();
    });

    // Needs m_card and the other widgets in place, so it stays at the end.
    refresh();
}

// Safe to repeat, since it sets every value from the state and adds nothing to what is shown.
// While preparing, the panel is hidden and its values are left alone; they are set on the first
// refresh after that phase, in the same call that makes the panel visible.
void TransferView::refresh()
{
    const TransferState &state = m_controller.state();
    setTitle(state.copyOnly() ? u"Copying photos"_s : u"Moving photos"_s);

    const bool preparing = state.phase() == TransferPhase::preparing;
    m_card->setTitle(preparing ? u"Listing files on the device..."_s : u"Transfer"_s);
    m_busy->setVisible(preparing);
    m_panel->setVisible(!preparing);
    if (!preparing) {
        // Two different measures go in here: fileProgress is for the current file, fractionDone
        // for the whole run.
        m_panel->setValues(fileCounter(state), state.currentFile().value_or(QString()), state.fileProgress(), fractionDone(state));
        m_panel->setAmounts(progressLine(state, m_controller.rate()));
        showPicture();
    }

    m_messageRow->setVisible(state.message().has_value());
    m_message->setText(plainDeviceErrors(state.message().value_or(QString())));
    m_counters->setState(state);
    m_log->setLog(state.log());
}

// Called from refresh and when a matching picture arrives. The picture is looked up by group but
// the type and spoken name come from the current file, so one picture can serve several files of a
// group. With no group the image is null, and with no file the type and name are empty.
void TransferView::showPicture()
{
    // The run has the device to itself: only a picture fetched before it is there, else the plain tile.
    const TransferState &state = m_controller.state();
    const QString file = state.currentFile().value_or(QString());
    const QImage picture = state.currentGroup() ? m_controller.previews().picture(*state.currentGroup()) : QImage();
    m_panel->picture()->setPicture(picture, file.isEmpty() ? QString() : fileTypeOf(file));
    const QString said = file.isEmpty() ? QString() : u"Picture of "_s + file;
    // Refreshes come many times for one file; the accessible name is set only when the file
    // changes, so assistive tools are not told of a change that did not happen.
    if (m_panel->picture()->accessibleName() != said)
        m_panel->picture()->setAccessibleName(said);
}

void TransferView::keyPressEvent(QKeyEvent *event)
{
    // Escape asks first: a stray key press must not end a long run.
    if (event->key() == Qt::Key_Escape) {
        // Escape stops here even when askToCancel decides not to ask, so it does not travel on to
        // the parent widget. Other keys keep their normal handling.
        askToCancel();
        return;
    }
    ScreenScaffold::keyPressEvent(event);
}

// Does nothing when a question is already open or no run is active, so repeated Escape presses
// cannot stack dialogs. This relies on m_question being null again once the dialog has deleted
// itself on closing.
void TransferView::askToCancel()
{
    if (m_question || !m_controller.state().phase().isRunning())
        return;
    m_question = new StopDialog(u"Stop the transfer? Files not yet copied stay on the device."_s, u"Stop transfer"_s,
                                m_controller.state().copyOnly(), this);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    auto *scrim = new Scrim(window());
    // finished is emitted for either answer, so the scrim goes away with the question however it
    // is closed.
    connect(m_question, &QDialog::finished, scrim, &QObject::deleteLater);
    connect(m_question, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted)
            m_controller.cancel();
    });
    // open returns at once instead of waiting for an answer, so the run and its progress display
    // carry on behind the question. The answer arrives through finished, which is why the
    // connections are made first.
    m_question->open();
}

QString TransferView::messageText() const
{
    return m_message->text();
}

} // namespace tarvane::app
