/*
 * Writes out a run folder's records in a fixed order; a throw at one step skips the later ones.
 */
#include "app/services/run_folder.h"

#include "app/services/destination/destination.h"
#include "app/services/log_service.h"
#include "app/services/manifest_service.h"

namespace tarvane::app {

RunFolder::RunFolder() = default;
RunFolder::~RunFolder() = default;

QCoro::Task<> RunFolder::flushRecords(bool durable)
{
    co_await manifest->flush(durable);
    co_await log->flush(durable);
    if (durable) {
        std::vector<QStringList> folders(foldersToSync.begin(), foldersToSync.end());
        // Emptied before the wait, so folders added during the sync remain for the next durable
        // flush.
        foldersToSync.clear();
        co_await destination->syncFolders(std::move(folders));
    }
}

} // namespace tarvane::app
