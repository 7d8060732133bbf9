#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvane::app {

// Lets the user choose a folder. The controller only knows this interface, so it needs no widgets
// and tests can answer in place of the dialog.
class DirectoryPicker
{
public:
    virtual ~DirectoryPicker() = default;

    // The chosen folder's full path, or none when the user closed the dialog without choosing.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString> start) = 0;
};

// The platform's folder dialog, titled "Choose destination folder" over the window in front: one existing
// folder, confirm button "Choose".
class DialogDirectoryPicker : public DirectoryPicker
{
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString> start) override;

    // Where the dialog opens: start, or the nearest of its parent folders that exists; without one the
    // user's Pictures folder, else the home folder.
    [[nodiscard]] static QString startFolder(const std::optional<QString> &start);
};

} // namespace tarvane::app
