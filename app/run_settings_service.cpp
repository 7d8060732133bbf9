/*
 * Overlays the run's options on the stored settings when loading, and when saving asks those same
 * options what to store, given the last known stored state.
 */
#include "app/run_settings_service.h"

namespace tarvane::app {

RunSettingsService::RunSettingsService(CommandLineOptions options, std::optional<QString> storePath)
    : SettingsService(std::move(storePath))
    , m_options(std::move(options))
{
}

QCoro::Task<AppSettings> RunSettingsService::load() const
{
    m_stored = co_await SettingsService::load();
    co_return m_options.applyTo(*m_stored);
}

AppSettings RunSettingsService::defaults() const
{
    return m_options.applyTo(SettingsService::defaults());
}

QCoro::Task<> RunSettingsService::save(AppSettings settings) const
{
    if (!m_stored)
        m_stored = co_await SettingsService::load();
    const AppSettings toStore = m_options.toStore(settings, *m_stored);
    co_await SettingsService::save(toStore);
    // Set only after the write finishes, so a save that throws keeps the old baseline.
    m_stored = toStore;
}

} // namespace tarvane::app
