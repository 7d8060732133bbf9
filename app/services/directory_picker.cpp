#include "app/services/directory_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPointer>
#include <QCoroSignal>

namespace tarvane::app {

using namespace Qt::StringLiterals;

QString DialogDirectoryPicker::startFolder(const std::optional<QString> &start)
{
    // A destination not created yet opens at the nearest folder of its path that exists.
    if (start && !start->isEmpty()) {
        QString folder = QDir::cleanPath(QFileInfo(*start).absoluteFilePath());
        while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot())
            folder = QFileInfo(folder).absolutePath();
        if (!QDir(folder).isRoot())
            return folder;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QCoro::Task<std::optional<QString>> DialogDirectoryPicker::pickDirectory(std::optional<QString> start)
{
    // Owned by this coroutine; the QPointer notices if the application tears it down first. Parented
    // to the window in front, so it opens over it and stays with it.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), u"Choose destination folder"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, u"Choose"_s);
    dialog->setDirectory(startFolder(start));
    dialog->open();

    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog.data();
    co_return chosen;
}

} // namespace tarvane::app
