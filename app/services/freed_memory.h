#pragma once

namespace tarvane::app {

// Hands the pages of memory the process has let go of back to the system. The allocator keeps them otherwise: after
// the listing of a phone of a hundred thousand files, tens of megabytes stay with the process for the whole run.
void returnFreedMemory();

} // namespace tarvane::app
