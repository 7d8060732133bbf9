#pragma once

#include "app/models/media_item.h"

#include <QString>

#include <optional>

namespace tarvane::app {

// A device file that is in its destination folder and waits for the decision about its original.
class PlacedFile
{
public:
    struct Fields {
        MediaItem item;
        QString targetPath{};               // the placed copy, or the identical file already there
        bool alreadyPresent = false;        // nothing was written: an identical file was there
        std::optional<QString> renamedFrom{}; // the device name, when placed under a free or shortened name
        QString sha256{};                   // the verified content's digest, 64 lower-case hex digits; empty when unread
        bool unread = false;                // already present by name, size and date: never read from the device
        QString objectStamp{};              // the device's description of the object when it was copied (see WpdChannel)
        QString relativePath{};             // targetPath below the destination ("2024/IMG_0001.HEIC")
        std::optional<QString> convertedTo{}; // the kind the phone sent instead of its original ("JPEG"), if it did
        // With a backup folder: the copy there (placed, or the identical file found there), or why there is none.
        std::optional<QString> backupPath{};
        QString backupRelativePath{};
        bool backupWritten = false;           // the backup copy was placed by this run
        std::optional<QString> notBackedUp{};

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    explicit PlacedFile(Fields fields) : m(std::move(fields)) {}

    [[nodiscard]] const MediaItem &item() const { return m.item; }
    [[nodiscard]] const QString &targetPath() const { return m.targetPath; }
    [[nodiscard]] bool alreadyPresent() const { return m.alreadyPresent; }
    [[nodiscard]] const std::optional<QString> &renamedFrom() const { return m.renamedFrom; }
    [[nodiscard]] const QString &sha256() const { return m.sha256; }
    [[nodiscard]] bool unread() const { return m.unread; }
    [[nodiscard]] const QString &objectStamp() const { return m.objectStamp; }
    [[nodiscard]] const QString &relativePath() const { return m.relativePath; }
    [[nodiscard]] const std::optional<QString> &convertedTo() const { return m.convertedTo; }
    [[nodiscard]] const std::optional<QString> &backupPath() const { return m.backupPath; }
    [[nodiscard]] const QString &backupRelativePath() const { return m.backupRelativePath; }
    [[nodiscard]] bool backupWritten() const { return m.backupWritten; }
    [[nodiscard]] const std::optional<QString> &notBackedUp() const { return m.notBackedUp; }

    friend bool operator==(const PlacedFile &, const PlacedFile &) = default;

private:
    Fields m;
};

} // namespace tarvane::app
