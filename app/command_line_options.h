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
    std::optional<bool> copyOnly;        // --copy-only true, --move false; the last one given wins
    std::optional<bool> convertHeic;     // --convert-heic: a JPG copy beside each HEIC, for this run
    std::optional<bool> verifyAll;       // --verify-all: read and compare every file, no quick check
    std::optional<QString> backup;       // --backup DIR: the folder every file is also copied to; absolute and clean
    bool start = false;                  // start the transfer without the dialog once the first search is ready
    bool exitWhenDone = false;           // quit once the transfer ends (exit code 0 for done, 1 otherwise)
    QStringList problems;                // one line per argument that was not understood and is ignored

    // The stored settings with this run's values laid over them.
    [[nodiscard]] AppSettings applyTo(const AppSettings &stored) const;
    // The settings to store when the user changes one: a value this run laid over the stored one keeps the
    // stored value, unless the user chose another one in the window.
    [[nodiscard]] AppSettings toStore(const AppSettings &wanted, const AppSettings &stored) const;
};

// Reads --destination DIR, --layout year|yearMonth|day|flat, --move, --copy-only, --convert-heic, --verify-all,
// --backup DIR, --start and --exit-when-done;
// "--name=value" works as well as "--name value".
[[nodiscard]] CommandLineOptions parseCommandLine(const std::vector<std::string> &arguments);

} // namespace tarvane::app
