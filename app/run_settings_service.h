#pragma once

#include "app/command_line_options.h"
#include "app/services/settings_service.h"

#include <optional>

namespace tarvane::app {

// The stored settings with this run's command-line values laid over them. Those values are never written to
// the store; a setting the user changes in the window is stored as usual.
class RunSettingsService : public SettingsService
{
public:
    explicit RunSettingsService(CommandLineOptions options, std::optional<QString> storePath = std::nullopt);

    [[nodiscard]] QCoro::Task<AppSettings> load() const override;
    [[nodiscard]] QCoro::Task<> save(AppSettings settings) const override;
    // The first-run settings with this run's values laid over them.
    [[nodiscard]] AppSettings defaults() const override;

private:
    CommandLineOptions m_options;
    // What the store holds, as last loaded or saved.
    mutable std::optional<AppSettings> m_stored;
};

} // namespace tarvane::app
