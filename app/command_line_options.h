#pragma once

#include "app/models/app_settings.h"
#include "app/models/folder_layout.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace tarvane::app {

// What the command line asks of this run. Settings given here apply to this run only and are never stored.
struct CommandLineOptions {
    std::optional<QString> destination;  // absolute and clean
    std::optional<FolderLayout> layout;
    std::optional<bool> copyOnly;        // --copy-only true, --move false (the host refuses both together)
    std::optional<bool> convertHeic;     // --convert-heic: a JPG copy beside each HEIC, for this run
    std::optional<bool> verifyAll;       // --verify-all: read and compare every file, no quick check
    std::optional<QString> backup;       // --backup DIR: the folder every file is also copied to; absolute and clean
    bool start = false;                  // start the transfer without the dialog once the first search is ready
    bool exitWhenDone = false;           // quit once the transfer ends (exit code 0 for done, 1 otherwise)
    // Set by the module, not read from the arguments: no window is shown (an offscreen or minimal platform), so
    // nobody sees what the stored settings would do. Such a run uses a backup folder only when --backup gives one,
    // and cannot ask before deleting originals.
    bool withoutWindow = false;    QStringList problems;                // one line per argument that was not understood and is ignored

    // The stored settings with this run's values laid over them; without a window, no stored backup folder.
    [[nodiscard]] AppSettings applyTo(const AppSettings &stored) const;
    // The settings to store when the user changes one: a value this run laid over the stored one keeps the
    // stored value, unless the user chose another one in the window.
    [[nodiscard]] AppSettings toStore(const AppSettings &wanted, const AppSettings &stored) const;

    // Whether this run was asked to delete originals: --move. A stored move mode alone is not asked.
    [[nodiscard]] bool moveAsked() const { return copyOnly == false; }

private:
    // The backup folder this run lays over the stored one: --backup's, or none at all (the empty text) without a
    // window; nothing laid otherwise.
    [[nodiscard]] std::optional<QString> laidBackup() const;
};

// Reads --destination DIR, --layout year|yearMonth|day|flat, --move, --copy-only, --convert-heic, --verify-all,
// --backup DIR, --start and --exit-when-done;
// "--name=value" works as well as "--name value".
[[nodiscard]] CommandLineOptions parseCommandLine(const std::vector<std::string> &arguments);

} // namespace tarvane::app
