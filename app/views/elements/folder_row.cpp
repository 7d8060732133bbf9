/*
 * Lays out a folder line above two optional lines of small text and fills them from setFolder. The
 * parts are made without a parent and get one when the layouts take them in. The constructor hides
 * nothing, so setFolder decides what shows and should run before the row appears.
 */
#include "app/views/elements/folder_row.h"

#include "app/models/amount_text.h"
#include "app/views/elements/elided_label.h"
#include "app/views/elements/styled_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

QLabel *subduedLine(const QString &text = {})
{
    QLabel *label = styledLabel(TextStyle::bodySmall, text);
    label->setWordWrap(true);
    // Keeps text with something like a tag in it shown as written.
    label->setTextFormat(Qt::PlainText);
    setForeground(label, AppTheme::current().colors.onSurfaceVariant);
    return label;
}

} // namespace

FolderRow::FolderRow(const QString &name, const QString &what, QPushButton *pick, QWidget *parent)
    : QWidget(parent)
    , m_what(what)
    , m_path(new ElidedLabel)
    , m_pick(pick)
    , m_note(subduedLine(u"This folder does not exist yet; it will be created."_s))
    , m_free(subduedLine())
    , m_line(new QHBoxLayout)
{
    m_path->setObjectName(name + u"Path"_s);
    m_path->setElideMode(Qt::ElideMiddle);
    m_path->setFont(AppTheme::current().font(TextStyle::bodyMedium));
    m_note->setObjectName(name + u"Note"_s);
    m_free->setObjectName(name + u"Free"_s);

    m_line->setContentsMargins(0, 0, 0, 0);
    m_line->setSpacing(12);
    // The stretch gives the path the spare width; when there is too little, ElidedLabel cuts it.
    m_line->addWidget(m_path, 1);
    m_line->addWidget(m_pick);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(m_line);
    column->addWidget(m_note);
    column->addWidget(m_free);
}

void FolderRow::addControl(QWidget *control)
{
    m_line->addWidget(control);
}

void FolderRow::setFolder(const std::optional<QString> &path, const QString &placeholder, bool notMadeYet,
                          const std::optional<std::int64_t> &free)
{
    m_path->setText(path.value_or(placeholder));
    m_path->setToolTip(path.value_or(QString()));
    // Has to follow setText, as it reads the text back; text() is the whole path, not the cut one
    // on screen.
    m_path->setAccessibleName(m_what + u": "_s + m_path->text());
    m_note->setVisible(notMadeYet);
    // A known 0 bytes still shows; only a missing value hides the line.
    m_free->setVisible(free.has_value());
    m_free->setText(free ? formatBytes(*free) + u" free"_s : QString());
    m_pick->setAccessibleDescription(notMadeYet ? m_note->text() : m_path->accessibleName());
}

} // namespace tarvane::app
