#pragma once

#include "app/models/folder_layout.h"

#include <QString>

#include <optional>

namespace tarvane::app {

// The settings copyWith may change; an empty optional keeps the current value.
struct AppSettingsChanges {
    std::optional<QString> destination{};
    std::optional<FolderLayout> layout{};
    std::optional<bool> convertHeicToJpg{};
    std::optional<bool> copyOnly{};
    std::optional<bool> verifyAll{};
    std::optional<QString> backup{}; // the empty text turns the backup folder off
};

// The user settings, as one immutable record. The defaults are the first-run settings.
class AppSettings
{
public:
    struct Fields {
        std::optional<QString> destination{};  // full path of the destination folder
        FolderLayout layout = FolderLayout::year;
        bool convertHeicToJpg = false;       // only shows a notice: conversion is not implemented
        bool copyOnly = true;                // originals stay on the device
        bool verifyAll = false;              // every file is read and compared: no quick check
        std::optional<QString> backup{};     // full path of the folder every file is also copied to; none: off

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    AppSettings() = default;
    explicit AppSettings(Fields fields) : m(std::move(fields)) {}

    [[nodiscard]] const std::optional<QString> &destination() const { return m.destination; }
    [[nodiscard]] FolderLayout layout() const { return m.layout; }
    [[nodiscard]] bool convertHeicToJpg() const { return m.convertHeicToJpg; }
    [[nodiscard]] bool copyOnly() const { return m.copyOnly; }
    [[nodiscard]] bool verifyAll() const { return m.verifyAll; }
    [[nodiscard]] const std::optional<QString> &backup() const { return m.backup; }

    // True when a destination is set and not the empty text.
    [[nodiscard]] bool hasDestination() const { return m.destination && !m.destination->isEmpty(); }

    // True when a backup folder is set and not the empty text.
    [[nodiscard]] bool hasBackup() const { return m.backup && !m.backup->isEmpty(); }

    // A destination, once set, can be replaced but never cleared; the backup folder is cleared by the empty text.
    [[nodiscard]] AppSettings copyWith(const AppSettingsChanges &changes) const;

    friend bool operator==(const AppSettings &, const AppSettings &) = default;

private:
    Fields m;
};

} // namespace tarvane::app
