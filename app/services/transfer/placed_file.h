#pragma once

#include "app/models/media_item.h"
#include "app/services/destination/folder_files.h"

#include <QString>

#include <optional>
#include <vector>

namespace tarvane::app {

class RunFolder;

// What one folder of a run holds of a device file: the copy there (placed by this run, or an identical file found
// there), or why there is none.
struct FolderCopy {
    const RunFolder *folder = nullptr;
    FileTarget target{};             // below the folder; meaningless when missing
    // The full path of target, made once: the log rows and the screens that name this copy share its text.
    // Empty when missing (or not yet made, where a copy is described by hand).
    QString path{};
    bool written = false;            // placed by this run (not found there already)
    std::optional<QString> missing{}; // why the folder holds no copy
};

// A device file that is in its destination folder and waits for the decision about its original: one copy per
// folder of the run, the destination's first.
class PlacedFile
{
public:
    struct Fields {
        MediaItem item;
        std::vector<FolderCopy> copies{};     // [0] the destination's, never missing; then each backup folder's
        std::optional<QString> renamedFrom{}; // the device name, when placed under a free or shortened name
        QString sha256{};                     // the verified content's digest, 64 lower-case hex digits; empty when unread
        bool unread = false;                  // already present by name, size and date: never read from the device
        QString objectStamp{};                // the device's description of the object when it was copied (see WpdChannel)
        std::optional<QString> convertedTo{}; // the kind the phone sent instead of its original ("JPEG"), if it did
    };

    explicit PlacedFile(Fields fields) : m(std::move(fields)) {}

    [[nodiscard]] const MediaItem &item() const { return m.item; }
    [[nodiscard]] const std::vector<FolderCopy> &copies() const { return m.copies; }
    [[nodiscard]] const FolderCopy &inDestination() const { return m.copies.front(); }
    [[nodiscard]] bool alreadyPresent() const { return !inDestination().written; }
    [[nodiscard]] QString relativePath() const { return app::relativePath(inDestination().target); }
    [[nodiscard]] const std::optional<QString> &renamedFrom() const { return m.renamedFrom; }
    [[nodiscard]] const QString &sha256() const { return m.sha256; }
    [[nodiscard]] bool unread() const { return m.unread; }
    [[nodiscard]] const QString &objectStamp() const { return m.objectStamp; }
    [[nodiscard]] const std::optional<QString> &convertedTo() const { return m.convertedTo; }
    // Why a folder of the run holds no copy: the first such folder's reason; none when every folder holds one.
    [[nodiscard]] std::optional<QString> notInEveryFolder() const
    {
        for (const FolderCopy &copy : m.copies) {
            if (copy.missing)
                return copy.missing;
        }
        return std::nullopt;
    }

private:
    Fields m;
};

} // namespace tarvane::app
