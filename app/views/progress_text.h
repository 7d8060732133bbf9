#pragma once

// The lines that say how far a transfer is and how long it takes, in Qt Core only.

#include "app/models/transfer_rate.h"
#include "app/models/transfer_state.h"

#include <QString>

namespace tarvane::app {

// "1.2 GB of 4.8 GB - 38.0 MB/s - about 2 min left"; the speed once it is known, the time left once
// it has settled.
[[nodiscard]] QString progressLine(const TransferState &state, const TransferRate &rate);

// The share of the run's bytes done, 0.0 to 1.0; by groups when the device reported no sizes.
[[nodiscard]] double fractionDone(const TransferState &state);
// The same in whole percent, rounded down so 100 means finished.
[[nodiscard]] int percentDone(const TransferState &state);

// "Took 1 min 15 s - average 3.9 MB/s."; "Took 2 s." when the run copied nothing, whose speed would only tell
// how fast files failed or were found already there.
[[nodiscard]] QString durationLine(const TransferRate &rate, const TransferState &state);

// "5 of 64 files": the file being worked on, counted as the summary counts.
[[nodiscard]] QString fileCounter(const TransferState &state);

} // namespace tarvane::app
