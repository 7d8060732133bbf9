#include "app/services/directory_picker.h"

#include <QFileDialog>
#include <QPointer>
#include <QCoroSignal>

namespace tarvane::app {

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QString>> DialogDirectoryPicker::pickDirectory(std::optional<QString> start)
{
    // Owned by this coroutine; the QPointer notices if the application tears it down first.
    QPointer<QFileDialog> dialog = new QFileDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, u"Choose"_s);
    if (start && !start->isEmpty())
        dialog->setDirectory(*start);
    dialog->open();

    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog.data();
    co_return chosen;
}

} // namespace tarvane::app
