#pragma once

// How a transfer ended, in the one set of words that its summary, the window title and the program's exit status
// share, so that none of them can call a run complete that another calls failed. In Qt Core only.

#include "app/models/transfer_state.h"

#include <QString>

namespace tarvane::app {

enum class TransferEnding {
    complete,     // done, and every file of the run was placed or found already there (in both folders, with a backup)
    withProblems, // done, but a file failed, could not be read, a folder could not be listed, or a file is not in the backup
    cancelled,
    disconnected,
    stopped,      // ended in error
};

// The ending of a state in an end phase; a state still running or idle reads as stopped.
[[nodiscard]] TransferEnding endingOf(const TransferState &state);

// "Transfer complete", "Finished with problems", "Transfer cancelled", "Device disconnected", "Transfer stopped".
[[nodiscard]] QString headingOf(TransferEnding ending);

// What arrived, in files: "Copied 3 of 99 files; 96 were already in the folder.", "All 99 files were already in
// the folder.", "Copied 0 of 3 files.", "There were no files to copy."; with a backup folder, "Copied 40 files to
// /home/anna/Pictures and /media/anna/Backup."; when the two folders did not receive the same files, each one's
// counts: "Copied 7 files to the backup folder; all were already in /home/anna/Pictures.", "Copied 2 files to
// /home/anna/Pictures (2 were already there); all were already in the backup folder."
[[nodiscard]] QString filesLine(const TransferState &state);

// Whether the run got as far as the device's files: one that stopped before has no files to count.
[[nodiscard]] bool reachedFiles(const TransferState &state);

// The result in one line, for a notice outside the window: the files line, or why the run stopped when it never
// reached the device's files ("Could not list the device files: ..."); empty when there is neither.
[[nodiscard]] QString resultLine(const TransferState &state);

// What did not arrive, one count that equals the failed rows of a run that is done: "3 files were not transferred
// and are still on the phone.", "1 folder and 2 files were not ..."; then the files that did not reach the backup
// folder: "2 files were not copied to the backup folder (its drive is full) and are still on the phone."; empty
// when everything arrived.
[[nodiscard]] QString notTransferredLine(const TransferState &state);

// The parts of the phone the listing could not read, by name: "The phone could not read DCIM/100APPLE/IMG_0774.HEIC."
// "The phone could not list the folder DCIM/101APPLE." One line each kind; empty when there are none.
[[nodiscard]] QStringList unreadableLines(const TransferState &state);

} // namespace tarvane::app
