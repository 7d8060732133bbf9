/*
 * Builds a changed copy of the settings, so the record it is called on stays as it was.
 */
#include "app/models/app_settings.h"

#include "app/models/record_change.h"

namespace tarvane::app {

AppSettings AppSettings::copyWith(const AppSettingsChanges &changes) const
{
    Fields next = m;
    applyChange(next.destination, changes.destination);
    applyChange(next.layout, changes.layout);
    applyChange(next.convertHeicToJpg, changes.convertHeicToJpg);
    applyChange(next.copyOnly, changes.copyOnly);
    applyChange(next.verifyAll, changes.verifyAll);
    // The empty text is stored as no folder, so the copy's backup is not set to an empty text.
    if (changes.backup)
        next.backup = changes.backup->isEmpty() ? std::nullopt : changes.backup;
    return AppSettings(std::move(next));
}

} // namespace tarvane::app
