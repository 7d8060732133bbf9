#include "app/views/transfer_view.h"

#include "app/controllers/transfer_controller.h"
#include "app/views/elements/busy_bar.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/counter_row.h"
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/log_list_card.h"
#include "app/views/elements/progress_panel.h"
#include "app/views/elements/section_card.h"
#include "app/views/elements/styled_label.h"

#include <QHBoxLayout>
#include <QPushButton>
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
    messageLayout->addWidget(new GlyphLabel(Glyph::infoOutline, 20, AppTheme::light().colors.onSurfaceVariant), 0,
                             Qt::AlignTop);
    messageLayout->addWidget(m_message, 1);

    body()->addWidget(m_card);
    body()->addWidget(m_messageRow);
    body()->addWidget(m_counters);
    body()->addWidget(m_log, 1);

    bottomBar()->addStretch(1);
    bottomBar()->addWidget(m_cancel);
    // Stays enabled after a press: a second cancel only repeats the request.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_controller.cancel(); });

    refresh();
}

void TransferView::refresh()
{
    const TransferState &state = m_controller.state();
    setTitle(state.copyOnly() ? u"Copying photos"_s : u"Moving photos"_s);

    const bool preparing = state.phase() == TransferPhase::preparing;
    m_card->setTitle(preparing ? u"Listing files on the device..."_s : u"Transfer"_s);
    m_busy->setVisible(preparing);
    m_panel->setVisible(!preparing);
    if (!preparing) {
        m_panel->setValues(state.index(), state.total(), state.currentFile().value_or(QString()), state.fileProgress(),
                           state.overallProgress());
    }

    m_messageRow->setVisible(state.message().has_value());
    m_message->setText(state.message().value_or(QString()));
    m_counters->setState(state);
    m_log->setLog(state.log());
}

QString TransferView::messageText() const
{
    return m_message->text();
}

} // namespace tarvane::app
