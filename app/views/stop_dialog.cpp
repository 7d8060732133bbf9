/*
 * Builds a modal question whose two buttons map onto QDialog's own results: keeping the run going
 * rejects, stopping accepts. The dialog holds no controller, so whoever opens it acts on the
 * result.
 */
#include "app/views/stop_dialog.h"

#include "app/views/elements/buttons.h"
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/styled_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvane::app {

using namespace Qt::StringLiterals;

StopDialog::StopDialog(const QString &question, const QString &stopLabel, bool copyOnly, QWidget *parent)
    : QDialog(parent)
    , m_question(styledLabel(TextStyle::bodyLarge, question))
    , m_keep(makeButton(ButtonKind::text, copyOnly ? u"Keep copying"_s : u"Keep moving"_s))
    , m_stop(makeButton(ButtonKind::filled, stopLabel, Glyph::stop))
{
    setModal(true);
    setWindowTitle(u"Stop the transfer?"_s);
    m_question->setWordWrap(true);
    // As plain text the question is shown literally, even if it contains something that looks like
    // markup.
    m_question->setTextFormat(Qt::PlainText);
    m_keep->setAccessibleDescription(u"Closes this question; the transfer goes on"_s);
    m_stop->setAccessibleDescription(u"Stops the transfer; files not yet copied stay on the device"_s);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_keep);
    buttons->addWidget(m_stop);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(new GlyphLabel(Glyph::warningAmber, 24, AppTheme::current().colors.warning), 0, Qt::AlignHCenter);
    layout->addWidget(m_question);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    // QDialog itself calls reject for Escape and for closing the window, so those need no handler
    // of their own.
    connect(m_keep, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_stop, &QPushButton::clicked, this, &QDialog::accept);
    // Enter keeps the run going: stopping takes a deliberate choice.
    m_keep->setDefault(true);
    // Space presses whichever button has the focus, so the focus belongs on the harmless button as
    // well as the default.
    m_keep->setFocus();
}

QString StopDialog::question() const
{
    return m_question->text();
}

} // namespace tarvane::app
