#include "app/views/confirm_dialog.h"

#include "app/models/app_settings.h"
#include "app/views/elements/buttons.h"
#include "app/views/elements/glyph_label.h"
#include "app/views/elements/styled_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvane::app {

using namespace Qt::StringLiterals;

ConfirmDialog::ConfirmDialog(const AppSettings &settings, std::int64_t itemCount, QWidget *parent)
    : QDialog(parent)
    , m_glyph(settings.copyOnly() ? Glyph::copyAll : Glyph::warningAmber)
    , m_title(styledLabel(TextStyle::titleLarge, settings.copyOnly() ? u"Copy photos?"_s : u"Move photos?"_s))
    , m_text(styledLabel(TextStyle::bodyMedium))
    , m_cancel(makeButton(ButtonKind::text, u"Cancel"_s))
    , m_confirm(makeButton(ButtonKind::filled, settings.copyOnly() ? u"Copy"_s : u"Move"_s))
{
    const ThemeColors &colors = AppTheme::light().colors;
    setModal(true);
    setWindowTitle(m_title->text());

    const QString paragraph = settings.copyOnly()
        ? u"Copy-only mode is on: originals stay on the device. Each copy is verified (size and SHA-256)."_s
        : u"Each original is deleted from the device only after its copy has been verified (size and SHA-256). "
          u"If the device does not allow deletion, files are copied only."_s;
    m_text->setText(QString::number(itemCount) + u" items will be copied to\n"_s + settings.destination().value_or(QString())
                    + u"\n\n"_s + paragraph);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    setForeground(m_text, colors.onSurfaceVariant);

    auto *icon = new GlyphLabel(m_glyph, 24, colors.primary);
    m_title->setAlignment(Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    setMaximumWidth(560);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    m_confirm->setDefault(true);
}

QString ConfirmDialog::title() const
{
    return m_title->text();
}

QString ConfirmDialog::text() const
{
    return m_text->text();
}

} // namespace tarvane::app
