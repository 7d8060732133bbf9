#pragma once

#include "app/models/app_settings.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tarvane::app {

// The preference store could not be read or written.
class SettingsStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Loads and saves the user settings in the per-user preference store.
// Keys: "destination" (text), "folderLayout" (a layout's stored name), "convertHeicToJpg", "copyOnly", "verifyAll"
// (truth values), "backup" (text; absent or empty: no backup folder).
class SettingsService
{
public:
    // The user's own store; give a file path to keep the settings there instead (tests use a temporary folder).
    explicit SettingsService(std::optional<QString> storePath = std::nullopt);
    virtual ~SettingsService() = default;

    // Missing keys give their defaults, an unknown layout name gives year; a store that cannot be read throws
    // SettingsStoreError, whose text names the store's file and why.
    [[nodiscard]] virtual QCoro::Task<AppSettings> load() const;

    // What is in force when the store cannot be read: the first-run settings.
    [[nodiscard]] virtual AppSettings defaults() const { return AppSettings(); }

    // Why a save would fail, known without writing: the store's file is a folder or cannot be written, or its
    // folder cannot be made or written. None when a save can be tried.
    [[nodiscard]] std::optional<QString> whyNotWritable() const;

    // Writes destination (only when there is one), folderLayout, convertHeicToJpg, copyOnly, verifyAll, backup, each stored
    // before the next; a failing write throws SettingsStoreError and the keys after it are not written.
    [[nodiscard]] virtual QCoro::Task<> save(AppSettings settings) const;

private:
    std::optional<QString> m_storePath;
};

} // namespace tarvane::app
