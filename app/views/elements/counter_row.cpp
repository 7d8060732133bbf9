/*
 * Keeps five counters in a wrapping row and fills them from a TransferState. The labels are made
 * once and stay; setState rewrites their counts and hides or shows the last one, and visibleLabels
 * reads that hidden flag back.
 */
#include "app/views/elements/counter_row.h"

#include "app/models/transfer_state.h"
#include "app/views/app_theme.h"
#include "app/views/elements/counter_label.h"
#include "app/views/elements/flow_layout.h"

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {
// Indexes into m_labels, so the order here has to match the order in which the constructor creates
// them.
enum Counter { copied, skipped, renamed, failed, deleted };
}

CounterRow::CounterRow(QWidget *parent)
    : QWidget(parent)
{
    m_labels = {
        new CounterLabel(Glyph::check, u"Copied"_s, 0),
        new CounterLabel(Glyph::skipNext, u"Skipped"_s, 0),
        new CounterLabel(Glyph::driveFileRenameOutline, u"Renamed"_s, 0),
        new CounterLabel(Glyph::errorOutline, u"Failed"_s, 0),
        new CounterLabel(Glyph::deleteOutline, u"Deleted from device"_s, 0),
    };
    auto *layout = new FlowLayout(20, 8, this);
    for (CounterLabel *label : m_labels)
        layout->addWidget(label);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CounterRow::setState(const TransferState &state)
{
    m_labels[copied]->setCount(state.copied());
    m_labels[skipped]->setCount(state.skipped());
    m_labels[renamed]->setCount(state.renamed());
    m_labels[failed]->setCount(state.failed(),
                               state.failed() >= 1 ? std::optional(AppTheme::current().colors.error) : std::nullopt);
    m_labels[deleted]->setCount(state.deletedFromDevice());
    // FlowLayout skips a hidden label, so it takes no room and causes no wrap.
    m_labels[deleted]->setHidden(state.copyOnly());
}

QList<CounterLabel *> CounterRow::visibleLabels() const
{
    QList<CounterLabel *> shown;
    for (CounterLabel *label : m_labels) {
        // Not isVisible, which would be false for every label while the row itself is not on
        // screen.
        if (!label->isHidden())
            shown.append(label);
    }
    return shown;
}

} // namespace tarvane::app
