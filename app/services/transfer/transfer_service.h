#pragma once

#include "app/models/app_settings.h"
#include "app/models/local_timestamp.h"
#include "app/models/transfer_plan.h"
#include "app/models/transfer_state.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class QThreadPool;

namespace tarvane::app {

class DriveCheck;
class TransferRun;
class WpdChannel;

// Carries out transfers: copies each unit's files through a staging file into their dated folder, verifies each
// copy (sizes, and the host's SHA-256 of what the device sent against the SHA-256 the disk reads back), lists it in
// the run's checksum list, recognises files already there, and in move mode deletes a unit's originals only after
// every file of the unit is placed and its rows, checksum lines and folders are on disk. Publishes every step as a
// new TransferState.
//
// Before the first copy, the run opens and locks its destination (see Destination) and looks at it: in copy-only
// mode a file already there by name, size and date (see presence_check.h) is recorded without being read, unless
// the settings ask to verify all; and a run whose files would not fit does not start (see space_check.h).
// With HEIC conversion on, each placed HEIC gets a JPG copy made on a worker pool while the device reads on; the
// JPG has its own row when it is made, and the run ends once every conversion has ended.
// Decisions are made and recorded strictly in order; only the device reads of the next files overlap the hashing
// and placing of the current one (see CopyQueue).
//
// Cancel contract (for the controller):
//   1. prepare() when the transfer is started (when the preparing state is published): it forgets any
//      earlier cancel request and opens the window in which cancel() counts.
//   2. cancel() at any moment after prepare(): before run() begins (while the device is listed and
//      grouped) the request is kept and the run that follows ends `cancelled` without copying a file;
//      during run() it stops the run at the next file boundary (the copy under way is discarded).
//   3. run(). When it completes the window closes; a cancel() outside any window is ignored, so a
//      stray request can never stop a later transfer. run() without prepare() opens its own window.
//   If the transfer never reaches run() (listing failed), the next prepare() starts afresh.
//
// One run at a time. The service and the objects given to it must outlive every run.
class TransferService
{
public:
    using Listener = std::function<void(const TransferState &)>;
    using Clock = std::function<LocalTimestamp()>;

    TransferService(WpdChannel &channel, Clock clock);
    ~TransferService();
    TransferService(const TransferService &) = delete;
    TransferService &operator=(const TransferService &) = delete;

    // Which drives destinations need (see DriveCheck): a run never makes its folder where the drive should be.
    [[nodiscard]] DriveCheck &drives() const { return *m_drives; }

    // See the cancel contract above.
    void prepare();

    // Told of each file a run holds a verified copy of (see TransferRun::PlacedListener); for the screens.
    void setPlacedListener(std::function<void(const QString &groupKey, const QString &path)> listener)
    {
        m_onPlaced = std::move(listener);
    }

    // Runs one transfer and completes with its final state, whose phase is one of:
    //   done, cancelled;
    //   disconnected - a file failed and the device is no longer listed;
    //   error - no destination ("No destination folder selected."), a folder inside a staging folder, a folder whose
//           drive is not connected ("The drive for /media/anna/Photos is not connected."), another run
    //           holding the folder, not enough room for what the run will write ("Not enough space in /dest: 2.1 GB
    //           needed, 1.0 GB free."), or something other than a single file failed (the log or the destination
    //           cannot be written, the destination was moved or removed, the bridge broke down); the message says
    //           what, e.g. "The destination folder was moved or removed during the transfer."
    // Never throws: every way out cleans up (progress subscription, empty staging folder, lock, rows on disk)
    // first and is published to onUpdate as the last snapshot. onUpdate receives every snapshot synchronously.
    // How the listing reached the device (libgphoto2's version and port) is the log's first row when known.
    // What the device listing could not read is logged at the end, one failed row per folder or file; no original
    // of a folder the device could not list whole is deleted. Files the listing found that are no media are noted in
    // the log at the start (outcome note), never as failures.
    [[nodiscard]] QCoro::Task<TransferState> run(TransferPlan plan, Listener onUpdate, AppSettings settings);

    // Asks the running (or prepared) transfer to stop and tells the host to stop the copy under way.
    // Returns at once; a failure of the host's cancel is ignored.
    void cancel();

    // The latest snapshot of the current or last run.
    [[nodiscard]] const TransferState &state() const;

private:
    WpdChannel &m_channel;
    Clock m_clock;
    std::unique_ptr<QThreadPool> m_conversionPool;
    std::unique_ptr<DriveCheck> m_drives;
    bool m_cancelled = false;
    bool m_acceptingCancel = false; // between prepare() (or the start of run()) and the end of run()
    std::unique_ptr<TransferRun> m_run;
    std::function<void(const QString &groupKey, const QString &path)> m_onPlaced;
    TransferState m_lastState;
};

} // namespace tarvane::app
