#pragma once

#include "app/views/elements/material_icons.h"

#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tarvane::app {

class AppSettings;

// What a run will take on, as far as the home screen counted it.
struct ConfirmCounts {
    std::int64_t files = 0;                 // every file of the device
    std::optional<std::int64_t> newFiles{}; // not in the folder yet; none when they were not counted
    std::int64_t alreadyThere = 0;          // with newFiles: the others
    // The groups chosen on the home screen, when the device's groups were listed: the run takes those only.
    struct Groups {
        std::int64_t groups = 0;
        std::int64_t newGroups = 0;
        bool marksKnown = false; // whether the folders were looked into: else no group is called new
        std::int64_t files = 0;
        std::int64_t bytes = 0;
    };
    std::optional<Groups> chosen{};
};

// The question before a transfer starts, worded for copy-only or move mode: accepted by its
// "Copy"/"Move" button, rejected by "Cancel", Escape or by closing it. In move mode Cancel is the button Return
// presses: deleting from the device is never what a stray key does.
// It names the destination, and the backup folder when there is one. It grows to its text, whatever the folders' length; only when the text is taller than the screen
// allows does the text scroll.
class ConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    ConfirmDialog(const AppSettings &settings, const ConfirmCounts &counts, QWidget *parent = nullptr);

    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QString title() const;
    // The message as written, without the invisible break points the label shows it with.
    [[nodiscard]] QString text() const { return m_plainText; }
    [[nodiscard]] QLabel *messageLabel() const { return m_text; }
    [[nodiscard]] QScrollArea *messageArea() const { return m_textArea; }
    // Shown, below the message, once the backup folder is found on the destination's drive.
    [[nodiscard]] QLabel *sameDriveLine() const { return m_sameDrive; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QPushButton *confirmButton() const { return m_confirm; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Sizes the dialog to its text at a width that suits the window it belongs to.
    void fitToText();

    Glyph m_glyph;
    QString m_plainText;
    QLabel *m_title;
    QLabel *m_text;
    QScrollArea *m_textArea;
    QLabel *m_sameDrive;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

} // namespace tarvane::app
