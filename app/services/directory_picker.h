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

// The platform's folder dialog: one existing folder, opened in start when given, confirm button "Choose".
class DialogDirectoryPicker : public DirectoryPicker
{
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString> start) override;
};

} // namespace tarvane::app
