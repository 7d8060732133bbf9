#include "app/views/summary_view.h"

#include "app/controllers/transfer_controller.h"
#include "app/views/detached_call.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/counter_row.h"
#include "app/views/elements/log_list_card.h"
#include "app/views/elements/section_card.h"
#include "app/views/elements/styled_label.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

QLabel *wrappedLine()
{
    QLabel *label = styledLabel(TextStyle::bodyMedium);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

SummaryView::SummaryView(TransferController &controller, QWidget *parent)
    : ScreenScaffold(parent)
    , m_controller(controller)
    , m_counters(new CounterRow)
    , m_originals(wrappedLine())
    , m_message(wrappedLine())
    , m_logPath(wrappedLine())
    , m_manifestPath(wrappedLine())
    , m_log(new LogListCard(LogListModel::Order::oldestFirst))
    , m_done(makeButton(ButtonKind::filled, u"Done"_s))
{
    // The paths can be selected and copied with the usual context menu.
    for (QLabel *path : {m_logPath, m_manifestPath}) {
        path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        path->setCursor(Qt::IBeamCursor);
    }

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_counters);
    column->addWidget(m_originals);
    column->addWidget(m_message);
    column->addWidget(m_logPath);
    column->addWidget(m_manifestPath);
    m_card = new SectionCard(Glyph::infoOutline, QString(), content);

    body()->addWidget(m_card);
    body()->addWidget(m_log, 1);

    bottomBar()->addStretch(1);
    bottomBar()->addWidget(m_done);
    connect(m_done, &QPushButton::clicked, this, [this] { runDetached(m_controller.finishTransfer()); });

    refresh();
}

QString SummaryView::heading(TransferPhase phase)
{
    switch (phase) {
    case TransferPhase::done: return u"Transfer complete"_s;
    case TransferPhase::cancelled: return u"Transfer cancelled"_s;
    case TransferPhase::disconnected: return u"Device disconnected"_s;
    default: return u"Transfer stopped"_s;
    }
}

void SummaryView::refresh()
{
    const TransferState &state = m_controller.state();
    const QString title = heading(state.phase());
    setTitle(title);
    m_card->setTitle(title);
    m_card->setGlyph(state.phase() == TransferPhase::done ? Glyph::taskAlt : Glyph::infoOutline);

    m_counters->setState(state);
    m_originals->setText(state.copyOnly() ? u"Copy-only mode: all originals were kept on the device."_s
                                          : QString::number(state.deletedFromDevice())
                                                + u" originals deleted from the device, "_s
                                                + QString::number(state.keptOnDevice()) + u" kept."_s);
    m_message->setVisible(state.message().has_value());
    m_message->setText(state.message().value_or(QString()));
    m_logPath->setVisible(state.logPath().has_value());
    m_logPath->setText(state.logPath() ? u"Log: "_s + *state.logPath() : QString());
    m_manifestPath->setVisible(state.manifestPath().has_value());
    m_manifestPath->setText(state.manifestPath() ? u"Checksums: "_s + *state.manifestPath() : QString());
    m_log->setLog(state.log());
}

} // namespace tarvane::app
