#pragma once

#include "app/views/elements/material_icons.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;

namespace tarvane::app {

class AppSettings;

// The question before a transfer starts, worded for copy-only or move mode: accepted by its
// "Copy"/"Move" button, rejected by "Cancel" or by closing it.
class ConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    ConfirmDialog(const AppSettings &settings, std::int64_t itemCount, QWidget *parent = nullptr);

    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QPushButton *confirmButton() const { return m_confirm; }

private:
    Glyph m_glyph;
    QLabel *m_title;
    QLabel *m_text;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

} // namespace tarvane::app
