#pragma once

#include "app/models/media_kind.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tarvane::app {

// One file on the device, as the media listing reports it (DeviceListing reads it from the bridge).
// Copies share one immutable record, so units and lists of tens of thousands of items stay cheap to build.
class MediaItem
{
public:
    struct Fields {
        QString objectId{};              // the device's identifier, passed back to copy or delete
        QString name{};                  // file name with extension; the name at the destination
        QString parentPath{};            // opaque device folder; keeps groups of different folders apart
        std::int64_t size = 0;         // bytes as reported; 0 when the device gave none
        std::optional<QDateTime> date{}; // local time; none when absent or unreadable
        // false when the device could not list this file's folder whole: files of its group may be missing.
        bool folderListedWhole = true;
        // true when the device's name is not valid text: `name` shows each byte that is not part of valid UTF-8
        // as "\\xFF" and each backslash it holds as "\\x5C"; the file is placed under a valid name (placedFileName).
        bool nameEscaped = false;

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    // The kind follows from the name.
    explicit MediaItem(Fields fields);

    [[nodiscard]] const QString &objectId() const { return d->fields.objectId; }
    [[nodiscard]] const QString &name() const { return d->fields.name; }
    [[nodiscard]] const QString &parentPath() const { return d->fields.parentPath; }
    [[nodiscard]] std::int64_t size() const { return d->fields.size; }
    [[nodiscard]] const std::optional<QDateTime> &date() const { return d->fields.date; }
    [[nodiscard]] bool folderListedWhole() const { return d->fields.folderListedWhole; }
    [[nodiscard]] bool nameEscaped() const { return d->fields.nameEscaped; }
    [[nodiscard]] MediaKind kind() const { return d->kind; }

    friend bool operator==(const MediaItem &a, const MediaItem &b) { return a.d == b.d || a.d->fields == b.d->fields; }

private:
    struct Data {
        Fields fields;
        MediaKind kind;
    };
    std::shared_ptr<const Data> d;
};

} // namespace tarvane::app
