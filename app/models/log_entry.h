#pragma once

#include "app/models/local_timestamp.h"
#include "app/models/named_enum.h"

#include <QString>

#include <optional>

namespace tarvane::app {

// The clause of a placed file's detail when its group was filed by the phone's date because its file has none of its
// own. The log keeps it; the screens leave it out (they name a date only where it is not the phone's).
inline const QString kFiledByPhoneDateClause = QStringLiteral("; filed by the phone's date: the file has no capture date");

struct LogOutcomeTraits {
    enum class Value { moved, copiedOnly, alreadyPresent, renamed, failed, converted, notConverted, note };
    using enum Value;
    static constexpr std::string_view kTypeName = "LogOutcome";
    static constexpr std::array<std::string_view, 8> kNames{"moved",  "copiedOnly", "alreadyPresent", "renamed",
                                                            "failed", "converted",  "notConverted",   "note"};
};

// What happened to one device file; the names are written into the CSV log. Besides the five outcomes of a device
// file: converted and notConverted for the JPG copy of a placed HEIC (its own row, after the HEIC's), and note for
// something the run found and left alone (a file in the staging folder it did not make, a file on the device that is
// no photo or video) or a fact for whoever reads the log (the library the device was read through).
using LogOutcome = NamedEnum<LogOutcomeTraits>;

// One recorded decision about a device file: a line of the CSV log and of the on-screen list.
class LogEntry
{
public:
    struct Fields {
        LocalTimestamp time{};
        QString source{};                     // the file's name on the device, without folder
        std::optional<QString> target{};      // full path placed at (or already present); none for failed
        std::optional<QString> renamedFrom{}; // for renamed only: the name on the device
        LogOutcome outcome = LogOutcome::failed;
        QString detail{};                     // what happened to the original, or why the file failed
        // Not written to the log: the device object the row is about and the key of its group (the object id of the
        // group's first file), empty for rows that are about no device file.
        QString objectId{};
        QString groupKey{};
        // Not written to the log either: the date that decided the group's folder, where it is not the phone's
        // ("taken 3 Oct 2021; the phone's date is 30 Dec 2024"), for the screens.
        QString folderDate{};

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    explicit LogEntry(Fields fields) : m(std::move(fields)) {}

    [[nodiscard]] LocalTimestamp time() const { return m.time; }
    [[nodiscard]] const QString &source() const { return m.source; }
    [[nodiscard]] const std::optional<QString> &target() const { return m.target; }
    [[nodiscard]] const std::optional<QString> &renamedFrom() const { return m.renamedFrom; }
    [[nodiscard]] LogOutcome outcome() const { return m.outcome; }
    [[nodiscard]] const QString &detail() const { return m.detail; }
    [[nodiscard]] const QString &objectId() const { return m.objectId; }
    [[nodiscard]] const QString &groupKey() const { return m.groupKey; }
    [[nodiscard]] const QString &folderDate() const { return m.folderDate; }

    // The CSV line, without terminator: six quoted fields (time, source, target, renamed_from, outcome, detail).
    // A field beginning with =, +, -, @, a tab or a carriage return is written with a leading apostrophe, so that a
    // spreadsheet shows it as text instead of running it.
    [[nodiscard]] QString toCsv() const;

    // The line a screen shows: the name and what happened, in words rather than the log's codes, with device
    // failures said in words (the CSV keeps the codes): "IMG_0001.HEIC - Copied, kept on the phone",
    // "IMG_0002.HEIC - Copied as IMG_0002_1.HEIC, kept on the phone", "IMG_0003.MOV - Already in the folder",
    // "IMG_0004.JPG - Moved", "IMG_0005.JPG - Failed: The phone stopped sending this file."
    [[nodiscard]] QString toDisplayLine() const;
    // The part of that line after the name: "Copied, kept on the phone", "Failed: ...".
    [[nodiscard]] QString toDisplayWords() const;

    // The log file's header line, the only unquoted line.
    [[nodiscard]] static QString csvHeader();

    friend bool operator==(const LogEntry &, const LogEntry &) = default;

private:
    Fields m;
};

} // namespace tarvane::app
